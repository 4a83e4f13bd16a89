#include "commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "activity_log/activity_log.hpp"
#include "auto_scan/coordinator.hpp"
#include "config/config.hpp"
#include "dev_stores/detection.hpp"
#include "dev_stores/lifecycle.hpp"
#include "json/table.hpp"
#include "models/json.hpp"
#include "platform/launcher.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scan_cache/store.hpp"
#include "scanner/summary.hpp"
#include "support/fake_desktop.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

namespace brindle::commands {
namespace {

using models::Category;

models::ScanItem item(std::string id, Category category, std::string path, std::uint64_t size) {
    models::ScanItem made;
    made.id = std::move(id);
    made.category = category;
    made.name = made.id;
    made.path = std::move(path);
    made.size_bytes = size;
    made.last_modified = 1700000000;
    made.description = "caf\xc3\xa9 \"quoted\"";
    return made;
}

class Commands : public ::testing::Test {
  protected:
    // The command's reply, which must be there when the dispatcher returns.
    platform::CommandResult call(const std::string& name, const std::string& args = "{}") {
        std::optional<platform::CommandResult> answer;
        handle_command(app_.handle, name, args,
                       [&](platform::CommandResult result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value()) << name << " did not answer at once";
        return answer.value_or(std::unexpected("no answer"));
    }

    std::string ok(const std::string& name, const std::string& args = "{}") {
        auto reply = call(name, args);
        EXPECT_TRUE(reply) << name << ": " << reply.error();
        return reply.value_or("");
    }

    // Stores the items as a drain would, file included.
    void store(const std::vector<models::ScanItem>& items) {
        ASSERT_TRUE(scan_cache::persist_scan(*state_, items, scanner::summarize_items(items)));
    }

    std::filesystem::path data(const std::string& name) const { return home_ / ".brindle" / name; }

    testing::TempHome home_;
    std::shared_ptr<scan_cache::AppScanState> state_ = std::make_shared<scan_cache::AppScanState>();
    testing::FakeApp app_{std::make_shared<testing::InlineRuntime>(),
                          {state_, std::make_shared<auto_scan::AutoScanCoordinator>()}};
};

TEST_F(Commands, NamesMatchExactly) {
    const std::vector<std::string> unknown = {
        "Get_cached_scan",
        "GET_CACHED_SCAN",
        "get_cached_scan ",
        " get_cached_scan",
        "get_cached_scan\n",
        "get_cached_scans",
        "get_cached",
        "",
        "platform.process.restart",
        std::string("get_cached_scan\0", 16),
    };
    for (const std::string& name : unknown) {
        auto reply = call(name);
        ASSERT_FALSE(reply) << name;
        EXPECT_EQ(reply.error(), "command " + name + " not found");
    }
    EXPECT_EQ(ok("get_cached_scan"), "null");
    EXPECT_TRUE(ok("get_disk_info").starts_with("{\"totalBytes\":"));

    // Every row is served or, while its body is not part of the program, not found; none of
    // them answers anything else in its place. The settings pane runs a stand-in opener.
    testing::FakeTools tools;
    tools.add(std::string(platform::kOpenerProgram));
    ASSERT_EQ(command_table().size(), 23U);
    for (const CommandEntry& entry : command_table()) {
        platform::CommandReply reply = [](platform::CommandResult) {};
        const bool served = dispatch_command(app_.handle, entry.name, "{}", reply);
        EXPECT_EQ(served, entry.body != nullptr) << entry.name;
        EXPECT_EQ(static_cast<bool>(reply), !served) << entry.name;
    }
}

TEST_F(Commands, CachedScanIsNullUntilResultsExistThenTheStoredRecord) {
    EXPECT_EQ(ok("get_cached_scan"), "null");
    EXPECT_EQ(ok("prune_scan_items", R"({"paths":[],"ids":[]})"),
              R"({"totalItems":0,"totalBytes":0,"categories":[]})");
    const auto after_prune = ok("get_cached_scan");
    EXPECT_TRUE(after_prune.starts_with("{\"scannedAt\":")) << after_prune;
    EXPECT_TRUE(after_prune.ends_with(
        R"(,"summary":{"totalItems":0,"totalBytes":0,"categories":[]},"items":[]})"))
        << after_prune;
}

TEST_F(Commands, ScanResultsAreTheStoredItemsByteForByteInStoredOrder) {
    store({item("a", Category::DevCache, "/h/p1/node_modules", 10),
           item("b", Category::Trash, "/h/.Trash", 5),
           item("c", Category::DevCache, "/h/p2/target", 7)});
    const std::string file = testing::read_text(data("scan-results.json"));
    const auto items_from = file.find("\"items\":") + 8;
    const auto items_to = file.find(",\"summary\":");
    EXPECT_EQ(ok("get_scan_results"), file.substr(items_from, items_to - items_from));
    EXPECT_EQ(ok("get_scan_results", R"({"category":null})"), ok("get_scan_results"));

    auto dev_cache = models::from_json<models::CachedScan>(
        R"({"scannedAt":0,"summary":{"totalItems":0,"totalBytes":0,"categories":[]},"items":)" +
        ok("get_scan_results", R"({"category":"DevCache"})") + "}");
    ASSERT_TRUE(dev_cache) << dev_cache.error();
    ASSERT_EQ(dev_cache->items.size(), 2U);
    EXPECT_EQ(dev_cache->items[0].id, "a");
    EXPECT_EQ(dev_cache->items[1].id, "c");
    EXPECT_EQ(ok("get_scan_results", R"({"category":"Browser"})"), "[]");
    EXPECT_FALSE(call("get_scan_results", R"({"category":"Nope"})"));
}

TEST_F(Commands, PruneWithoutIdsTouchesNothing) {
    store({item("a", Category::DevCache, "/h/p1/node_modules", 10),
           item("b", Category::Trash, "/h/.Trash", 5)});
    const std::string before = testing::read_text(data("scan-results.json"));
    auto reply = call("prune_scan_items", R"({"paths":["/h/.Trash"]})");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "command prune_scan_items: argument ids: missing required value");
    EXPECT_EQ(testing::read_text(data("scan-results.json")), before);
    EXPECT_EQ(state_->items.lock()->size(), 2U);

    EXPECT_EQ(ok("prune_scan_items", R"({"paths":["/h/.Trash"],"ids":[]})"),
              R"({"totalItems":1,"totalBytes":10,"categories":[)"
              R"({"category":"DevCache","itemCount":1,"totalBytes":10}]})");
    EXPECT_NE(testing::read_text(data("scan-results.json")), before);
}

TEST_F(Commands, ConfigIsRepliedAsSavedAndReadBackRepaired) {
    config::AppConfig given;
    given.version = 5;
    given.scan.search_paths.clear();
    given.scan.enabled_categories = {Category::Dotfiles};
    const std::string args = "{\"config\":" + json::write(given) + "}";

    config::AppConfig saved = given;
    saved.version = 1;
    EXPECT_EQ(ok("save_app_config", args), json::write(saved));

    config::AppConfig repaired = saved;
    repaired.scan.search_paths = {"~"};
    repaired.scan.enabled_categories = {Category::Dotfiles, Category::DevStores,
                                        Category::Downloads, Category::Trash};
    EXPECT_EQ(ok("get_app_config"), json::write(repaired));

    // The work's own error passes through unchanged.
    testing::write_text(data("config.json"), "{\"version\":1}");
    auto broken = call("get_app_config");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "parse config: missing field `scan`");
}

TEST_F(Commands, ActivityLogsTakeTheLimitAsGivenAndClearRepliesNull) {
    EXPECT_EQ(ok("get_activity_logs"), "[]");
    for (int n = 1; n <= 3; ++n) {
        activity_log::ActivityEntry entry;
        entry.timestamp = n;
        entry.event = "scan_started";
        ASSERT_TRUE(activity_log::append_activity(entry));
    }
    const std::string all = ok("get_activity_logs");
    EXPECT_TRUE(all.starts_with(R"([{"timestamp":3,"event":"scan_started"},)")) << all;
    EXPECT_EQ(ok("get_activity_logs", R"({"limit":null})"), all);
    EXPECT_EQ(ok("get_activity_logs", R"({"limit":0})"), all);
    EXPECT_EQ(ok("get_activity_logs", R"({"limit":1})"),
              R"([{"timestamp":3,"event":"scan_started"}])");

    EXPECT_EQ(ok("clear_activity_logs_cmd"), "null");
    EXPECT_EQ(testing::read_text(data("activity.jsonl")), "");
    EXPECT_EQ(ok("get_activity_logs"), "[]");
}

TEST_F(Commands, StorePruneWithNoOwnerAnswersTheCurrentSummary) {
    store({item("a", Category::DevCache, "/h/p1/node_modules", 10)});
    EXPECT_EQ(ok("prune_store_entries", R"({"paths":["/h/elsewhere"]})"),
              R"({"remaining":[],"parent":null,"summary":{"totalItems":1,"totalBytes":10,)"
              R"("categories":[{"category":"DevCache","itemCount":1,"totalBytes":10}]}})");
    auto reply = call("prune_store_entries", R"({"paths":"/h/elsewhere"})");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(),
              "command prune_store_entries: argument paths: invalid type: string "
              "\"/h/elsewhere\", expected a sequence");
}

// The page sends a store root's own path when it removed only the loose files in it: the store
// stays, measured again; once nothing is left in the folder, or the folder is gone, it goes.
TEST_F(Commands, StorePruneOfARootKeepsItWhileItHoldsDataAndDropsItOnceEmptyOrGone) {
    const std::filesystem::path root = home_ / ".cache/pnpm";
    testing::write_file(root / "dlx/pkg", 100);
    testing::write_file(root / "metadata/index", 50);
    testing::write_file(root / "loose.log", 30);
    auto items = dev_stores::scan_roots(home_.path(), {}, std::nullopt);
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 1u);
    ASSERT_EQ(items->front().size_bytes, 180u);
    store(*items);
    ASSERT_TRUE(dev_stores::list_entries_for_path(root.string()));
    const std::string args = R"({"paths":[")" + root.string() + R"("]})";
    const auto prune = [&] { return nlohmann::json::parse(ok("prune_store_entries", args)); };

    std::filesystem::remove(root / "loose.log");
    auto reply = prune();
    ASSERT_TRUE(reply["parent"].is_object()) << reply.dump();
    EXPECT_EQ(reply["parent"]["path"], root.string());
    EXPECT_EQ(reply["parent"]["sizeBytes"], 150);
    EXPECT_EQ(reply["remaining"].size(), 2u);
    EXPECT_EQ(reply["summary"]["totalBytes"], 150);
    ASSERT_EQ(scan_cache::snapshot(*state_)->items.size(), 1u);

    for (const bool folder_left : {true, false}) {
        SCOPED_TRACE(folder_left);
        store(*items);
        if (folder_left) {
            std::filesystem::remove_all(root / "dlx");
            std::filesystem::remove_all(root / "metadata");
        } else {
            std::filesystem::remove_all(root);
        }
        reply = prune();
        EXPECT_TRUE(reply["parent"].is_null()) << reply.dump();
        EXPECT_EQ(reply["remaining"], nlohmann::json::array());
        EXPECT_EQ(reply["summary"]["totalItems"], 0);
        EXPECT_TRUE(scan_cache::snapshot(*state_)->items.empty());
    }
}

}  // namespace
}  // namespace brindle::commands
