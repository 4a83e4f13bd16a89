#include "scanner/engine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "models/json.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_home.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::scanner {
namespace {

namespace fs = std::filesystem;
using models::Category;
using models::ScanItem;

ScanItem item(Category category, std::string path, std::uint64_t size) {
    ScanItem out;
    out.id = "id-" + path;
    out.category = category;
    out.name = path;
    out.path = std::move(path);
    out.size_bytes = size;
    out.description = "found";
    return out;
}

// What one scanner call received.
struct Call {
    Category category;
    fs::path home;
    std::vector<std::string> excludes;
    std::optional<std::vector<fs::path>> scope;
};

std::optional<std::vector<fs::path>> copy_scope(ScopeList scope) {
    if (!scope) return std::nullopt;
    return std::vector<fs::path>(scope->begin(), scope->end());
}

// A table whose scanners record their calls and return the items set for their category.
struct FakeScanners {
    std::map<Category, std::vector<ScanItem>> items;
    std::map<Category, std::string> errors;
    std::vector<Call> calls;
    std::vector<std::string> store_folders{"/stores/pnpm", "/stores/npm"};
    int store_detections = 0;
    // Set by a scanner before it returns, to cancel while it runs.
    std::atomic<bool>* cancel_during = nullptr;
    Category cancel_in = Category::Trash;

    CategoryResult answer(Category category, const fs::path& home,
                          std::span<const std::string> excludes, ScopeList scope) {
        calls.push_back({category, home, {excludes.begin(), excludes.end()}, copy_scope(scope)});
        if (cancel_during && category == cancel_in) cancel_during->store(true);
        if (auto e = errors.find(category); e != errors.end()) return std::unexpected(e->second);
        return items[category];
    }

    // Whether a walking scanner got the engine's own cancel flag, walk index and previous items.
    const std::atomic<bool>* engine_cancel = nullptr;
    walk_index::WalkIndex* engine_index = nullptr;
    const ScanItem* engine_previous = nullptr;
    std::string lent(const std::atomic<bool>& cancel, walk_index::WalkIndex* index,
                     std::span<const ScanItem> previous) const {
        bool same = &cancel == engine_cancel && index == engine_index &&
                    previous.data() == engine_previous && previous.size() == 1;
        return same ? "lent" : "not lent";
    }

    ScannerTable table() {
        ScannerTable t;
        auto excluding = [this](Category c) {
            return [this, c](const fs::path& home, std::span<const std::string> excludes,
                             ScopeList scope) { return answer(c, home, excludes, scope); };
        };
        auto scoped = [this](Category c) {
            return [this, c](const fs::path& home, ScopeList scope) {
                return answer(c, home, {}, scope);
            };
        };
        t.dotfiles = excluding(Category::Dotfiles);
        t.dormant_apps = [this](const fs::path& home, std::uint32_t days, ScopeList scope) {
            const std::vector<std::string> seen{std::to_string(days)};
            return answer(Category::DormantApps, home, seen, scope);
        };
        t.app_support = excluding(Category::AppSupport);
        t.developer = excluding(Category::DeveloperTools);
        t.dev_stores = excluding(Category::DevStores);
        t.system_cache = excluding(Category::SystemCache);
        t.dev_cache = [this](const fs::path& home, std::span<const std::string> search_paths,
                             std::span<const std::string> excludes, const std::atomic<bool>& cancel,
                             ScopeList scope, walk_index::WalkIndex* index,
                             std::span<const ScanItem> previous, const ScanProgressContext& ctx) {
            // Report the extra arguments through the exclude list so one assertion sees them all.
            std::vector<std::string> seen(excludes.begin(), excludes.end());
            seen.insert(seen.end(), search_paths.begin(), search_paths.end());
            seen.push_back(lent(cancel, index, previous));
            seen.push_back(std::string(ctx.category_label) + "/" + std::to_string(ctx.items_found) +
                           "/" + std::to_string(ctx.bytes_found));
            ctx.sink.emit("own_progress", "{}");
            return answer(Category::DevCache, home, seen, scope);
        };
        t.browser = excluding(Category::Browser);
        t.backups = excluding(Category::Backups);
        t.large_files = [this](const fs::path& home, std::uint64_t threshold,
                               std::span<const std::string> excludes,
                               const std::atomic<bool>& cancel, ScopeList scope,
                               walk_index::WalkIndex* index, std::span<const ScanItem> previous) {
            std::vector<std::string> seen(excludes.begin(), excludes.end());
            seen.push_back("threshold=" + std::to_string(threshold));
            seen.push_back(lent(cancel, index, previous));
            return answer(Category::LargeFiles, home, seen, scope);
        };
        t.downloads = scoped(Category::Downloads);
        t.trash = scoped(Category::Trash);
        t.known_store_exclude_strings = [this](const fs::path&) {
            ++store_detections;
            return store_folders;
        };
        return t;
    }

    std::vector<Category> called() const {
        std::vector<Category> out;
        for (const auto& c : calls) out.push_back(c.category);
        return out;
    }
};

models::ScanConfig config_of(std::vector<Category> enabled) {
    models::ScanConfig config;
    config.enabled_categories = std::move(enabled);
    config.search_paths = {"~"};
    config.app_unused_threshold_days = 180;
    config.large_file_threshold_bytes = 524288000;
    config.exclude_paths = {"~/keep"};
    return config;
}

std::string progress(std::string_view label, std::string_view path, std::uint64_t items,
                     std::uint64_t bytes) {
    return models::to_json(
        models::ScanProgress{std::string(label), std::string(path), items, bytes});
}

class ScanEngine : public ::testing::Test {
  protected:
    std::expected<ScanOutcome, std::string> scan(std::vector<Category> enabled,
                                                 ScanScope scope = ScanScope::full(),
                                                 bool emit_items = true) {
        // The scanners here only check its identity.
        auto* index = &index_;
        fake.engine_cancel = &cancel;
        fake.engine_index = index;
        fake.engine_previous = previous.data();
        ScannerTable table = fake.table();
        return run_scan(table, sink, cancel, config_of(std::move(enabled)), emit_items,
                        std::move(scope), index, previous);
    }

    std::vector<std::string> event_names() const {
        std::vector<std::string> out;
        for (const auto& e : sink.events()) out.push_back(e.name);
        return out;
    }

    std::vector<std::string> progress_payloads() const {
        std::vector<std::string> out;
        for (const auto& e : sink.named("scan_progress")) out.push_back(e.payload);
        return out;
    }

    testing::TempHome home;
    testing::RecordingSink sink;
    std::atomic<bool> cancel{false};
    FakeScanners fake;
    std::vector<ScanItem> previous{item(Category::DevCache, "/old", 1)};
    walk_index::WalkIndex index_;
};

TEST_F(ScanEngine, RunsEachEnabledCategoryOnceInScanOrder) {
    const std::vector<Category> all = {
        Category::Dotfiles,  Category::DormantApps, Category::AppSupport, Category::DeveloperTools,
        Category::DevStores, Category::SystemCache, Category::DevCache,   Category::Browser,
        Category::Backups,   Category::LargeFiles,  Category::Downloads,  Category::Trash,
    };
    struct Case {
        std::vector<Category> enabled;
        std::vector<Category> runs;
    };
    const std::vector<Case> cases = {
        {{}, all},
        {{Category::Trash, Category::Dotfiles, Category::Trash},
         {Category::Dotfiles, Category::Trash}},
        // Declaration order puts DevCache before DevStores; scan order the other way round.
        {{Category::DevCache, Category::Dotfiles, Category::DevStores},
         {Category::Dotfiles, Category::DevStores, Category::DevCache}},
    };
    for (const auto& c : cases) {
        fake.calls.clear();
        auto result = scan(c.enabled);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(fake.called(), c.runs);
    }
    EXPECT_EQ(fake.calls.front().home, home.path());
}

TEST_F(ScanEngine, ProgressAtEachCategoryStartWithItsLabelAndRunningTotals) {
    fake.items[Category::Dotfiles] = {item(Category::Dotfiles, "/a", 10),
                                      item(Category::Dotfiles, "/a/b", 5)};
    fake.items[Category::DevCache] = {item(Category::DevCache, "/p/node_modules", 7)};
    auto result =
        scan({Category::Trash, Category::DevCache, Category::DormantApps, Category::Dotfiles});
    ASSERT_TRUE(result.has_value()) << result.error();
    // The nested item counts in full in the running totals; DormantApps found nothing, so the
    // next start shows the same totals.
    EXPECT_EQ(progress_payloads(),
              (std::vector<std::string>{
                  progress("dotfiles", "", 0, 0), progress("dormant_apps", "", 2, 15),
                  progress("dev_cache", "", 2, 15), progress("trash", "", 3, 22)}));
    EXPECT_EQ(event_names(),
              (std::vector<std::string>{"scan_progress", "scan_item_found", "scan_item_found",
                                        "scan_progress", "scan_progress", "own_progress",
                                        "scan_item_found", "scan_progress"}));
    auto found = sink.named("scan_item_found");
    EXPECT_EQ(found[0].payload, models::to_json(fake.items[Category::Dotfiles][0]));
    ASSERT_EQ(result->items.size(), 3u);
    EXPECT_EQ(result->items[2].path, "/p/node_modules");
    EXPECT_EQ(result->summary.total_bytes, 17u);
}

TEST_F(ScanEngine, NoFoundItemEventsWithoutTheEmitFlag) {
    fake.items[Category::Trash] = {item(Category::Trash, "/t", 1)};
    auto result = scan({Category::Trash}, ScanScope::full(), false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->items.size(), 1u);
    EXPECT_EQ(event_names(), std::vector<std::string>{"scan_progress"});
}

TEST_F(ScanEngine, ProgressEveryTwentyFifthItemAcrossCategories) {
    for (int i = 0; i < 24; ++i)
        fake.items[Category::Dotfiles].push_back(
            item(Category::Dotfiles, "/d" + std::to_string(i), 1));
    fake.items[Category::Trash] = {item(Category::Trash, "/t25", 100),
                                   item(Category::Trash, "/t26", 1)};
    auto result = scan({Category::Dotfiles, Category::Trash}, ScanScope::full(), false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(progress_payloads(), (std::vector<std::string>{progress("dotfiles", "", 0, 0),
                                                             progress("trash", "", 24, 24),
                                                             progress("trash", "/t25", 25, 124)}));

    // 24 items in all send nothing beyond the category starts.
    fake.items[Category::Trash].clear();
    testing::RecordingSink quiet;
    ScannerTable table = fake.table();
    ASSERT_TRUE(run_scan(table, quiet, cancel, config_of({Category::Dotfiles, Category::Trash}),
                         false, ScanScope::full(), nullptr, {}));
    EXPECT_EQ(quiet.named("scan_progress").size(), 2u);
}

TEST_F(ScanEngine, CancelledBeforeTheStartSendsNothing) {
    fake.items[Category::Dotfiles] = {item(Category::Dotfiles, "/a", 1)};
    cancel = true;
    auto result = scan({});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->items.empty());
    EXPECT_EQ(result->summary, models::ScanSummary{});
    EXPECT_TRUE(sink.events().empty());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(fake.store_detections, 0);
}

TEST_F(ScanEngine, CancelDuringAScannerLetsItsFirstItemThrough) {
    fake.items[Category::Dotfiles] = {item(Category::Dotfiles, "/a", 1)};
    fake.items[Category::AppSupport] = {item(Category::AppSupport, "/s1", 2),
                                        item(Category::AppSupport, "/s2", 3)};
    fake.items[Category::Trash] = {item(Category::Trash, "/t", 4)};
    fake.cancel_during = &cancel;
    fake.cancel_in = Category::AppSupport;
    auto result = scan({Category::Dotfiles, Category::AppSupport, Category::Trash});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(fake.called(), (std::vector<Category>{Category::Dotfiles, Category::AppSupport}));
    ASSERT_EQ(result->items.size(), 2u);
    EXPECT_EQ(result->items[1].path, "/s1");
    EXPECT_EQ(sink.named("scan_item_found").size(), 2u);
    EXPECT_EQ(result->summary.total_items, 2u);
    EXPECT_EQ(result->summary.total_bytes, 3u);
}

TEST_F(ScanEngine, ScannerErrorFailsTheScanUnchangedAfterEarlierEvents) {
    fake.items[Category::Dotfiles] = {item(Category::Dotfiles, "/a", 1)};
    fake.items[Category::DormantApps] = {item(Category::DormantApps, "/Applications/X.app", 2)};
    fake.errors[Category::AppSupport] = "read home: Permission denied";
    fake.items[Category::Trash] = {item(Category::Trash, "/t", 4)};
    auto result = scan({});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "read home: Permission denied");
    EXPECT_EQ(fake.called(), (std::vector<Category>{Category::Dotfiles, Category::DormantApps,
                                                    Category::AppSupport}));
    EXPECT_EQ(event_names(),
              (std::vector<std::string>{"scan_progress", "scan_item_found", "scan_progress",
                                        "scan_item_found", "scan_progress"}));
}

TEST_F(ScanEngine, HandsEachScannerItsContractArguments) {
    fake.items[Category::Dotfiles] = {item(Category::Dotfiles, "/a", 3)};
    auto result = scan({}, ScanScope::of_paths({"/w/one", "/w/two"}));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(fake.calls.size(), 12u);
    const std::vector<std::string> plain{"~/keep"};
    const std::vector<std::string> stores{"~/keep", "/stores/pnpm", "/stores/npm"};
    auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    std::map<Category, std::vector<std::string>> expected = {
        {Category::Dotfiles, stores},
        {Category::DormantApps, {"180"}},
        {Category::AppSupport, stores},
        {Category::DeveloperTools, plain},
        {Category::DevStores, plain},
        {Category::SystemCache, stores},
        {Category::DevCache, with(stores, {"~", "lent", "dev_cache/1/3"})},
        {Category::Browser, plain},
        {Category::Backups, plain},
        {Category::LargeFiles, with(stores, {"threshold=524288000", "lent"})},
        {Category::Downloads, {}},
        {Category::Trash, {}},
    };
    for (const auto& call : fake.calls) {
        SCOPED_TRACE(std::string(models::name(call.category)));
        EXPECT_EQ(call.excludes, expected[call.category]);
        EXPECT_EQ(call.scope, (std::vector<fs::path>{"/w/one", "/w/two"}));
    }
    EXPECT_EQ(fake.store_detections, 1);
}

TEST_F(ScanEngine, StoreFoldersDetectedOnlyForTheCategoriesThatTakeThem) {
    auto result = scan({Category::DevStores, Category::Browser, Category::Trash});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(fake.store_detections, 0);
    for (Category takes : {Category::Dotfiles, Category::AppSupport, Category::SystemCache,
                           Category::DevCache, Category::LargeFiles}) {
        fake.store_detections = 0;
        ASSERT_TRUE(scan({takes, Category::Backups}).has_value());
        EXPECT_EQ(fake.store_detections, 1) << models::name(takes);
    }
}

TEST_F(ScanEngine, AnEmptyScopeListIsNotAFullScan) {
    ASSERT_TRUE(scan({Category::Dotfiles}, ScanScope::of_paths({})).has_value());
    ASSERT_TRUE(scan({Category::Dotfiles}, ScanScope::full()).has_value());
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].scope, std::vector<fs::path>{});
    EXPECT_EQ(fake.calls[1].scope, std::nullopt);
}

}  // namespace
}  // namespace brindle::scanner
