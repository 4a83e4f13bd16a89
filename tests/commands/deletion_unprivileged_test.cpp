// Deletions that fail part way, which root never meets: run in a forked child dropped to an
// unprivileged user, in a home that user owns but for one folder of root's inside.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auto_scan/coordinator.hpp"
#include "commands/deletion.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scan_cache/state.hpp"
#include "scanner/downloads.hpp"
#include "scanner/summary.hpp"
#include "support/child.hpp"
#include "support/command_call.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"

namespace brindle::commands {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

models::ScanItem item_at(const std::string& id, const fs::path& path, std::uint64_t size,
                         models::Category category) {
    models::ScanItem item;
    item.id = id;
    item.category = category;
    item.name = path.filename().string();
    item.path = path.string();
    item.size_bytes = size;
    item.is_deletable = category != models::Category::Trash;
    return item;
}

// Hands `root` and everything below it to the unprivileged user.
void give_away(const fs::path& root) {
    ASSERT_EQ(::lchown(root.c_str(), testing::kNobodyUid, testing::kNobodyGid), 0) << root;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), testing::kNobodyUid, testing::kNobodyGid), 0)
            << entry.path();
}

// Makes `dir` root's with `mode`: a folder the unprivileged user cannot list (0700) or can list
// but not empty (0555).
void keep_for_root(const fs::path& dir, mode_t mode) {
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        ASSERT_EQ(::lchown(entry.path().c_str(), 0, 0), 0);
    ASSERT_EQ(::lchown(dir.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
}

// The reply of a deletion whose one path failed, as text.
std::string failed_alone(const fs::path& path, const std::string& error, std::uint64_t freed) {
    Json reply;
    reply["succeeded"] = Json::array();
    reply["failed"] = Json::array({Json::array({path.string(), error})});
    reply["bytesFreed"] = freed;
    return reply.dump();
}

class UnprivilegedDeletion : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::running_as_root()) GTEST_SKIP() << "only root can drop to another user";
    }

    // The reply of `name`, or the error text in its place.
    Json call(const std::string& name, const Json& args) {
        auto reply = testing::call_command(app_.handle, name, args.dump());
        return reply ? Json::parse(*reply) : Json(reply.error());
    }
    // The held size of the item `id`, or -1.
    std::int64_t held_size(const std::string& id) {
        for (const auto& item : *state_->items.lock())
            if (item.id == id) return static_cast<std::int64_t>(item.size_bytes);
        return -1;
    }

    testing::TempHome home_;
    testing::ScopedEnv no_xdg_{"XDG_DATA_HOME", std::nullopt};
    std::shared_ptr<scan_cache::AppScanState> state_ = std::make_shared<scan_cache::AppScanState>();
    std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator_ =
        std::make_shared<auto_scan::AutoScanCoordinator>();
    testing::FakeApp app_{std::make_shared<testing::InlineRuntime>(), {state_, coordinator_}};
};

// A folder whose removal stops at a folder of root's inside: the reply counts what went and
// names the first entry that could not go and why; the item is measured again.
TEST_F(UnprivilegedDeletion, APartialRemovalCountsWhatWentAndNamesWhereItStopped) {
    struct Case {
        const char* what;
        mode_t mode;
        const char* stopped_at;  // below the selection
        std::int64_t left;       // as this user measures it
    };
    const Case cases[] = {
        {"an unreadable folder", 0700, "locked", 0},
        {"a folder it may read but not empty", 0555, "locked/x", 100},
    };
    for (const Case& c : cases) {
        const fs::path sel = home_ / "Downloads" / "sel";
        testing::write_file(sel / "a", 100);
        testing::write_file(sel / "b" / "c", 200);
        testing::write_file(sel / "locked" / "x", 100);
        const fs::path trash = home_ / ".local/share/Trash";
        testing::write_file(trash / "files" / "entry" / "f", 10);
        testing::write_file(trash / "files" / "entry" / "locked" / "y", 5);
        std::vector<models::ScanItem> items{
            item_at("sel", sel, 400, models::Category::Downloads),
            item_at("trash-folder", trash, 15, models::Category::Trash)};
        const auto summary = scanner::summarize_items(items);
        ASSERT_TRUE(scan_cache::persist_scan(*state_, std::move(items), summary));
        give_away(home_.path());
        keep_for_root(sel / "locked", c.mode);
        keep_for_root(trash / "files" / "entry" / "locked", c.mode);

        const std::string report = testing::in_unprivileged_child([&] {
            std::string failures;
            const std::string denied = ": Permission denied (os error 13)";
            const Json removed =
                call("delete_permanently", {{"paths", {sel.string()}}, {"dryRun", false}});
            failures += testing::expect_equal(
                "reply", removed.dump(),
                failed_alone(sel, "cannot remove " + (sel / c.stopped_at).string() + denied, 300));
            failures += testing::expect_equal("item", std::to_string(held_size("sel")),
                                              std::to_string(c.left));

            const fs::path entry = trash / "files" / "entry";
            const fs::path stopped = entry / (c.mode == 0700 ? "locked" : "locked/y");
            failures += testing::expect_equal(
                "empty_trash", call("empty_trash", {{"dryRun", false}}).dump(),
                failed_alone(entry, "cannot remove " + stopped.string() + denied, 10));
            // Not empty, so measured again: gone only when what is left cannot be seen.
            failures +=
                testing::expect_equal("Trash item", std::to_string(held_size("trash-folder")),
                                      std::to_string(c.mode == 0700 ? -1 : 5));
            return failures;
        });
        EXPECT_EQ(report, "") << c.what;
        EXPECT_TRUE(fs::exists(sel / "locked" / "x")) << c.what;
        EXPECT_FALSE(fs::exists(sel / "a")) << c.what;
        fs::remove_all(sel);
        fs::remove_all(trash);
    }
}

// The Downloads item with an entry of root's it cannot take: the rest goes and counts, the folder
// stays, the reply names where it stopped; to the Trash the same, each entry on its own.
TEST_F(UnprivilegedDeletion, TheDownloadsItemEmptiedPartWayCountsWhatWentAndKeepsTheFolder) {
    const fs::path downloads = home_ / "Downloads";
    for (bool to_trash : {false, true}) {
        testing::write_file(downloads / "a.iso", 100);
        testing::write_file(downloads / "photos" / "b.jpg", 20);
        testing::write_file(downloads / "locked" / "x", 7);
        const auto scan = [&] {
            testing::wait_until_changes_settle(downloads);
            auto items = scanner::downloads::scan_downloads(home_.path(), std::nullopt).value();
            ASSERT_EQ(items.at(0).size_bytes, 127u);
            const auto summary = scanner::summarize_items(items);
            ASSERT_TRUE(scan_cache::persist_scan(*state_, std::move(items), summary));
        };
        scan();
        give_away(home_.path());
        keep_for_root(downloads / "locked", 0555);
        // Again once the owners changed: a change of owner is a change since the scan.
        scan();
        // Moving a folder of root's means rewriting its "..": the user may not.
        const std::string stopped = to_trash
                                        ? "cannot move " + (downloads / "locked").string() +
                                              " to the Trash: Permission denied (os error 13)"
                                        : "cannot remove " + (downloads / "locked" / "x").string() +
                                              ": Permission denied (os error 13)";
        const std::string report = testing::in_unprivileged_child([&] {
            const Json reply = call(to_trash ? "move_to_trash" : "delete_permanently",
                                    {{"paths", {downloads.string()}}, {"dryRun", false}});
            std::string failures =
                testing::expect_equal("reply", reply.dump(), failed_alone(downloads, stopped, 120));
            // What is left is what a retry would free; what was moved is in the Trash's item.
            failures += testing::expect_equal("Downloads item",
                                              std::to_string(held_size("downloads-folder")), "7");
            if (to_trash)
                failures += testing::expect_equal(
                    "Trash item", std::to_string(held_size("trash-folder") > 0), "1");
            return failures;
        });
        EXPECT_EQ(report, "") << (to_trash ? "trash" : "permanent");
        EXPECT_TRUE(fs::is_directory(downloads));
        EXPECT_FALSE(fs::exists(downloads / "a.iso"));
        EXPECT_FALSE(fs::exists(downloads / "photos"));
        EXPECT_TRUE(fs::exists(downloads / "locked" / "x"));
        ::chmod((downloads / "locked").c_str(), 0755);
        fs::remove_all(downloads);
        fs::remove_all(home_ / ".local");
    }
}

// A folder that went only in part: the items below it whose own path went leave the results (no
// ghost to fail again), those still there stay, the folder's item is measured again, and the page
// hears of each category that changed beyond the reply.
TEST_F(UnprivilegedDeletion, WhatAPartialRemovalTookLeavesTheResults) {
    const fs::path cargo = home_ / ".cargo";
    testing::write_file(cargo / "registry" / "cache" / "crate", 100);
    testing::write_file(cargo / "bin" / "tool", 50);
    testing::write_file(cargo / "locked" / "x", 10);
    std::vector<models::ScanItem> items{
        item_at("cargo", cargo, 160, models::Category::Dotfiles),
        item_at("registry", cargo / "registry", 100, models::Category::DevStores),
        item_at("locked", cargo / "locked", 10, models::Category::DevCache)};
    const auto summary = scanner::summarize_items(items);
    ASSERT_TRUE(scan_cache::persist_scan(*state_, std::move(items), summary));
    give_away(home_.path());
    keep_for_root(cargo / "locked", 0555);

    const std::string report = testing::in_unprivileged_child([&] {
        std::string failures;
        const Json reply =
            call("delete_permanently", {{"paths", {cargo.string()}}, {"dryRun", false}});
        failures += testing::expect_equal("failed", std::to_string(reply["failed"].size()), "1");
        std::string held;
        for (const auto& item : *state_->items.lock())
            held += item.id + "=" + std::to_string(item.size_bytes) + " ";
        failures += testing::expect_equal("held", held, "cargo=10 locked=10 ");
        std::string merged;
        for (const auto& event : app_.desktop->events.named("scan_merged")) {
            const Json payload = Json::parse(event.payload);
            merged += payload["category"].get<std::string>() + ":" +
                      std::to_string(payload["items"].size()) + " ";
        }
        failures += testing::expect_equal("merged", merged, "DevStores:0 Dotfiles:1 ");
        return failures;
    });
    EXPECT_EQ(report, "");
    EXPECT_FALSE(fs::exists(cargo / "registry"));
    EXPECT_TRUE(fs::exists(cargo / "locked" / "x"));
}

}  // namespace
}  // namespace brindle::commands
