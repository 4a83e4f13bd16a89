#include "auto_scan/drain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "activity_log/activity_log.hpp"
#include "config/config.hpp"
#include "json/strict.hpp"
#include "models/json.hpp"
#include "platform/file_stat.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scan_cache/store.hpp"
#include "scanner/summary.hpp"
#include "scanner/table.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_home.hpp"
#include "support/threads.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::auto_scan {
namespace {

namespace fs = std::filesystem;
using models::Category;
using testing::RecordedEvent;

constexpr std::uint64_t kBig = 2 * 1024 * 1024;

// A home with two projects whose caches DevCache reports, a Downloads folder, and a table of the
// real scanners in which Downloads reports its folder as one item (id "downloads-folder").
class Drain : public ::testing::Test {
  protected:
    Drain() {
        add_project("shop", "package.json", "node_modules");
        add_project("crate", "Cargo.toml", "target");
        testing::make_dir(home_ / "Downloads");
        table_ = scanner::default_scanner_table();
        table_.downloads = [](const fs::path& home, scanner::ScopeList) {
            models::ScanItem item;
            item.id = "downloads-folder";
            item.category = Category::Downloads;
            item.name = "Downloads";
            item.path = (home / "Downloads").string();
            item.size_bytes = 7;
            return scanner::CategoryResult(std::vector{item});
        };
        options_.table = &table_;
        options_.idle_seconds = [] { return std::uint64_t{42}; };
        // The watcher never sees the user: tests stop drains through the cancel flag themselves.
        options_.watch.idle_seconds = [] { return std::uint64_t{1000}; };
        // Watchers and warm-ups end with the test that started them.
        options_.start_thread = threads_.starter();
        // The configuration's reader adds DevStores when it is missing.
        set_categories({Category::Downloads, Category::DevCache, Category::Trash});
    }

    void add_project(const std::string& name, const std::string& marker, const std::string& dir) {
        testing::write_text(home_ / "code" / name / marker, "{}");
        testing::write_file(home_ / "code" / name / dir / "blob", kBig);
    }

    void set_categories(std::vector<Category> categories) {
        config::AppConfig config;
        config.scan.enabled_categories = std::move(categories);
        ASSERT_TRUE(config::save_app_config(config));
    }

    // Runs one drain as its starter would, having claimed `running`.
    void drain(bool background) {
        coordinator_->running = true;
        run_drain(sink_, state_, coordinator_, background, options_);
        EXPECT_FALSE(coordinator_->running);
        EXPECT_FALSE(coordinator_->committed);
        EXPECT_FALSE(coordinator_->committed_pending);
    }

    void fresh_sink() { sink_ = std::make_shared<testing::RecordingSink>(); }

    std::vector<std::string> names(std::initializer_list<std::string_view> keep = {}) const {
        std::vector<std::string> out;
        for (const auto& e : sink_->events())
            if (keep.size() == 0 || std::find(keep.begin(), keep.end(), e.name) != keep.end())
                out.push_back(e.name + (e.name == "category_scan_started" ? " " + e.payload : ""));
        return out;
    }

    // The activity log, oldest first, each entry as "event trigger scanType detail reason".
    static std::vector<std::string> activity() {
        auto entries = activity_log::get_activity_logs(0);
        EXPECT_TRUE(entries);
        std::vector<std::string> out;
        for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
            std::string line = it->event;
            for (const auto* field : {&it->trigger, &it->scan_type, &it->detail, &it->reason})
                if (*field) line += " " + **field;
            if (it->target_paths)
                for (const auto& p : *it->target_paths) line += " [" + p + "]";
            if (it->idle_seconds) line += " idle=" + std::to_string(*it->idle_seconds);
            out.push_back(line);
        }
        return out;
    }

    std::vector<std::string> item_paths(Category c) {
        std::vector<std::string> out;
        for (const auto& item : *state_->items.lock())
            if (item.category == c) out.push_back(item.path);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string code(const std::string& rel) const { return (home_ / "code" / rel).string(); }

    testing::TempHome home_;
    scanner::ScannerTable table_;
    DrainOptions options_;
    std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
    std::shared_ptr<scan_cache::AppScanState> state_ = std::make_shared<scan_cache::AppScanState>();
    std::shared_ptr<AutoScanCoordinator> coordinator_ = std::make_shared<AutoScanCoordinator>();
    testing::JoinedThreads threads_;
};

TEST_F(Drain, FirstCommittedDrainScansEveryEnabledCategoryInFullInConfiguredOrder) {
    drain(false);

    const std::vector<std::string> expected_names = {"auto_scan_started",
                                                     "category_scan_started \"Downloads\"",
                                                     "scan_merged",
                                                     "scan_merged",
                                                     "category_scan_started \"DevCache\"",
                                                     "scan_merged",
                                                     "scan_merged",
                                                     "category_scan_started \"Trash\"",
                                                     "scan_merged",
                                                     "scan_merged",
                                                     "category_scan_started \"DevStores\"",
                                                     "scan_merged",
                                                     "scan_merged",
                                                     "scan_complete"};
    EXPECT_EQ(names({"auto_scan_started", "category_scan_started", "scan_merged", "scan_complete"}),
              expected_names);
    const auto events = sink_->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "scan_complete");
    // The engine's own events arrive between a category's two merges.
    EXPECT_EQ(events[2].name, "scan_merged");
    EXPECT_EQ(events[3].name, "scan_progress");

    const auto merged = sink_->named("scan_merged");
    ASSERT_EQ(merged.size(), 8u);
    EXPECT_EQ(
        merged[0].payload,
        R"({"category":"Downloads","items":[],"summary":{"totalItems":0,"totalBytes":0,"categories":[]}})");
    const auto dev_cache = json::parse(merged[3].payload);
    ASSERT_TRUE(dev_cache);
    EXPECT_EQ((*dev_cache)["items"].size(), 2u);
    EXPECT_EQ((*dev_cache)["summary"]["totalItems"], 3);

    EXPECT_EQ(item_paths(Category::DevCache),
              (std::vector{code("crate/target"), code("shop/node_modules")}));
    const auto summary = *state_->summary.lock();
    ASSERT_TRUE(summary);
    EXPECT_EQ(sink_->named("scan_complete").back().payload, models::to_json(*summary));
    EXPECT_EQ(walk_index::load().completed_categories(),
              (std::vector{Category::Downloads, Category::DevCache, Category::Trash,
                           Category::DevStores}));
    EXPECT_TRUE(coordinator_->last_drain.lock()->has_value());

    const std::vector<std::string> expected_log = {
        "scan_started open drain committed", "scan_started category full Downloads",
        "scan_completed category full",      "scan_started category full DevCache",
        "scan_completed category full",      "scan_started category full Trash",
        "scan_completed category full",      "scan_started category full DevStores",
        "scan_completed category full",      "scan_completed open drain"};
    EXPECT_EQ(activity(), expected_log);
    const auto entries = *activity_log::get_activity_logs(0);
    EXPECT_EQ(entries[0].total_items, 3u);  // the drain's end: all items
    EXPECT_EQ(entries[5].total_items, 2u);  // DevCache's merge
    EXPECT_EQ(entries[5].total_bytes, 2 * kBig);

    // Nothing queued, everything complete: nothing is scanned, and the end still answers.
    fresh_sink();
    drain(false);
    EXPECT_EQ(names(), (std::vector<std::string>{"auto_scan_started", "scan_complete"}));
    EXPECT_EQ(sink_->named("scan_complete")[0].payload, models::to_json(*summary));
    EXPECT_EQ(activity().back(), "scan_completed open drain");
}

TEST_F(Drain, AChangeUnderDownloadsGivesAScopedScanThatKeepsTheFolderItem) {
    drain(false);
    const std::string changed = (home_ / "Downloads" / "new.zip").string();
    coordinator_->queue.enqueue_path(changed);
    fresh_sink();
    drain(false);

    EXPECT_EQ(names({"category_scan_started"}),
              std::vector<std::string>{"category_scan_started \"Downloads\""});
    EXPECT_EQ(activity()[activity().size() - 3],
              "scan_started category target Downloads [" + changed + "]");
    std::vector<std::string> ids;
    for (const auto& item : *state_->items.lock())
        if (item.category == Category::Downloads) ids.push_back(item.id);
    EXPECT_EQ(ids, std::vector<std::string>{"downloads-folder"});
    EXPECT_EQ(item_paths(Category::DevCache).size(), 2u);
}

// A scan that changed nothing in the walk index leaves the saved file alone; one that walked a
// changed folder saves its new record.
TEST_F(Drain, TheWalkIndexIsSavedWhenAScanChangedIt) {
    drain(false);
    const fs::path file = home_ / ".brindle" / "walk-index.json";
    const auto before = platform::file_stat(file, true);
    ASSERT_TRUE(before);

    // Downloads keeps no walk records.
    coordinator_->queue.enqueue_path(home_ / "Downloads" / "new.zip");
    drain(false);
    const auto after = platform::file_stat(file, true);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->inode, before->inode);  // a rewrite renames a new file into place

    const fs::path modules = home_ / "code" / "shop" / "node_modules";
    testing::write_file(modules / "more", 1);
    testing::set_mtime(modules, 1000);
    coordinator_->queue.enqueue_path(modules);
    drain(false);
    const walk_index::WalkIndex saved = walk_index::load();
    const auto& records = saved.dirs(walk_index::Walk::DevCache);
    const auto record = records.find(modules.native());
    ASSERT_NE(record, records.end());
    EXPECT_EQ(record->second.mtime, 1000);
}

TEST_F(Drain, ABackgroundDrainCancelledDuringDevCachePutsItsWorkBackAndDropsItsWalk) {
    // The user comes back while DevCache walks: its whole walk is done, then dropped.
    auto real = table_.dev_cache;
    table_.dev_cache = [&, real](auto&&... args) {
        auto result = real(args...);
        state_->cancel = true;
        return result;
    };
    const std::string changed = (home_ / "Downloads" / "x").string();
    coordinator_->queue.enqueue_path(changed);
    drain(true);

    EXPECT_TRUE(sink_->named("scan_complete").empty());
    EXPECT_TRUE(sink_->named("auto_scan_started").empty());
    EXPECT_EQ(names({"category_scan_started"}),
              (std::vector<std::string>{"category_scan_started \"Downloads\"",
                                        "category_scan_started \"DevCache\""}));
    const std::vector<std::string> expected_log = {
        "scan_started auto drain background",
        "scan_started category full Downloads",
        "scan_completed category full",
        "scan_started category full DevCache",
        "scan_cancelled category cancelled by user or state",
        "auto_scan_skipped auto user_active idle=42"};
    EXPECT_EQ(activity(), expected_log);
    EXPECT_TRUE(item_paths(Category::DevCache).empty());
    EXPECT_EQ(walk_index::load().completed_categories(), std::vector{Category::Downloads});
    // Downloads was handled, so its change left; a change DevCache stands for stays queued.
    auto back = coordinator_->queue.take();
    EXPECT_TRUE(back.paths.empty());
    coordinator_->queue.enqueue_path(code("shop/node_modules/y"));
    drain(true);  // cancelled again, during DevCache
    back = coordinator_->queue.take();
    EXPECT_EQ(back.paths, std::vector<fs::path>{code("shop/node_modules/y")});

    // The next drain walks the folders the dropped scans had walked and finds the projects.
    table_.dev_cache = real;
    fresh_sink();
    drain(false);
    EXPECT_EQ(item_paths(Category::DevCache),
              (std::vector{code("crate/target"), code("shop/node_modules")}));
}

// The page follows the results from a drain's events alone: a category's start empties it, a
// found item is added, a merge replaces the category. Whichever way the scan of a category ends,
// those events leave the category as the results hold it: a scoped scan keeps the items outside
// its paths, and one cut short or failed takes back what it reported found.
TEST_F(Drain, TheEventsOfAScanThatEndsWithoutAMergeLeaveTheCategoryAsTheResultsHoldIt) {
    drain(false);
    ASSERT_EQ(item_paths(Category::DevCache).size(), 2u);
    const auto real = table_.dev_cache;
    const auto shown = [&] {
        std::vector<std::string> paths;
        for (const RecordedEvent& event : sink_->events()) {
            if (event.name == "category_scan_started" && event.payload == "\"DevCache\"")
                paths.clear();
            if (event.name != "scan_item_found" && event.name != "scan_merged") continue;
            const auto payload = json::parse(event.payload);
            EXPECT_TRUE(payload);
            if (!payload || (*payload)["category"] != "DevCache") continue;
            if (event.name == "scan_item_found") {
                const auto path = (*payload)["path"].get<std::string>();
                if (std::find(paths.begin(), paths.end(), path) == paths.end())
                    paths.push_back(path);
                continue;
            }
            paths.clear();
            for (const auto& item : (*payload)["items"])
                paths.push_back(item["path"].get<std::string>());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    struct Case {
        const char* what;
        bool background;
        std::function<scanner::CategoryResult(scanner::CategoryResult)> end;
    };
    const std::vector<Case> cases = {
        {"cut short by the user", true,
         [&](scanner::CategoryResult result) {
             state_->cancel = true;
             return result;
         }},
        {"failed in a background drain", true,
         [](scanner::CategoryResult) { return scanner::CategoryResult(std::unexpected("boom")); }},
        {"failed in a committed drain", false,
         [](scanner::CategoryResult) { return scanner::CategoryResult(std::unexpected("boom")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table_.dev_cache = [&, real](auto&&... args) { return c.end(real(args...)); };
        // A change in one project: the scan is scoped to it, and the other project stays.
        coordinator_->queue.enqueue_path(code("shop/node_modules"));
        fresh_sink();
        drain(c.background);
        state_->cancel = false;
        EXPECT_EQ(item_paths(Category::DevCache), std::vector{code("crate/target")});
        EXPECT_EQ(shown(), item_paths(Category::DevCache));
        const auto merged = sink_->named("scan_merged");
        ASSERT_FALSE(merged.empty());
        EXPECT_EQ(json::parse(merged.back().payload).value()["summary"],
                  json::parse(models::to_json(state_->summary.lock()->value())).value());

        // The next drain finds the project again.
        table_.dev_cache = real;
        coordinator_->queue.enqueue_path(code("shop/node_modules"));
        drain(false);
        ASSERT_EQ(item_paths(Category::DevCache).size(), 2u);
    }
}

TEST_F(Drain, CategoriesComeFromTheChangedPathsNotTheLiftedRoots) {
    set_categories({Category::DevCache, Category::Dotfiles});
    drain(false);
    testing::write_text(home_ / "code" / "app" / "package.json", "{}");
    testing::write_file(home_ / "code" / "app" / "node_modules" / "blob", kBig);
    // app/node_modules with app/src lift to app, which alone stands for no DevCache.
    coordinator_->queue.enqueue_path(code("app/node_modules"));
    coordinator_->queue.enqueue_path(code("app/src"));
    drain(false);
    EXPECT_EQ(activity()[activity().size() - 3],
              "scan_started category target DevCache [" + code("app") + "]");
    EXPECT_EQ(
        item_paths(Category::DevCache),
        (std::vector{code("app/node_modules"), code("crate/target"), code("shop/node_modules")}));

    // .npm with .cargo lift to the home, which stands for no category at all.
    coordinator_->queue.enqueue_path(home_ / ".npm");
    coordinator_->queue.enqueue_path(home_ / ".cargo");
    drain(false);
    const auto log = activity();
    for (const char* category : {"Dotfiles", "DevStores"})
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "scan_started category target " + std::string(category) + " [" +
                                home_.path().string() + "]"),
                  log.end())
            << category;
}

TEST_F(Drain, AStopAfterAPathsFirstCategoryKeepsThePathForItsOthers) {
    set_categories({Category::Dotfiles, Category::Downloads});
    drain(false);
    // Dotfiles comes first; the user returns during Downloads.
    auto real = table_.downloads;
    table_.downloads = [&, real](auto&&... args) {
        state_->cancel = true;
        return real(args...);
    };
    const fs::path changed = home_ / "Downloads" / ".partial";
    coordinator_->queue.enqueue_path(changed);
    coordinator_->queue.enqueue_store(home_ / ".npm" / "x");
    drain(true);
    const auto back = coordinator_->queue.take();
    EXPECT_EQ(back.paths, std::vector{changed});
    EXPECT_EQ(back.stores, std::vector<fs::path>{home_ / ".npm" / "x"});
}

TEST_F(Drain, ABackgroundDrainThatFindsARequestIsPromoted) {
    coordinator_->committed_pending = true;
    coordinator_->committed = true;
    drain(true);
    EXPECT_EQ(activity().front(), "scan_started auto drain committed");
    EXPECT_EQ(sink_->events().front().name, "auto_scan_started");
    EXPECT_EQ(sink_->events().back().name, "scan_complete");
    EXPECT_EQ(activity().back(), "scan_completed auto drain");
}

TEST_F(Drain, TheUserOpeningTheWindowDuringABackgroundScanIsAnswered) {
    // The watcher cancels and the window's request arrives while the background pass runs.
    auto real = table_.dev_cache;
    int runs = 0;
    table_.dev_cache = [&, real](auto&&... args) {
        if (++runs == 1) {
            state_->cancel = true;
            coordinator_->committed_pending = true;
            coordinator_->committed = true;
        }
        return real(args...);
    };
    drain(true);
    EXPECT_EQ(runs, 2);  // the stale cancel cost one run, not the category
    EXPECT_EQ(item_paths(Category::DevCache).size(), 2u);
    EXPECT_EQ(sink_->events().back().name, "scan_complete");
    EXPECT_EQ(walk_index::load().completed_categories(),
              (std::vector{Category::Downloads, Category::DevCache, Category::Trash,
                           Category::DevStores}));
    EXPECT_EQ(activity().back(), "scan_completed auto drain");
    EXPECT_FALSE(state_->cancel);
}

TEST_F(Drain, AFailedScanIsReportedAndLeavesNoTraceInTheWalkIndex) {
    drain(false);
    const auto before = walk_index::load();
    // The scanner walks (and records what it walked), then fails.
    auto real = table_.dev_cache;
    table_.dev_cache = [real](auto&&... args) {
        (void)real(args...);
        return scanner::CategoryResult(std::unexpected("boom"));
    };
    coordinator_->queue.enqueue_path(code("shop/node_modules"));
    testing::write_file(home_ / "code" / "shop" / "node_modules" / "more", 1);
    fresh_sink();
    drain(false);
    EXPECT_EQ(sink_->named("scan_failed").at(0).payload, "\"boom\"");
    EXPECT_EQ(activity()[activity().size() - 2], "scan_cancelled auto error: boom");
    EXPECT_EQ(walk_index::load().dirs(walk_index::Walk::DevCache),
              before.dirs(walk_index::Walk::DevCache));
    EXPECT_EQ(sink_->events().back().name, "scan_complete");

    // In a background drain only the line on standard error is left.
    coordinator_->queue.enqueue_path(code("shop/node_modules"));
    fresh_sink();
    drain(true);
    EXPECT_TRUE(sink_->named("scan_failed").empty());
    EXPECT_EQ(activity().back(), "scan_completed auto drain");
}

TEST_F(Drain, ConfigurationErrors) {
    drain(false);
    // The second read fails: the taken changes go back into the queue.
    int reads = 0;
    options_.read_config = [&]() -> std::expected<config::AppConfig, std::string> {
        if (++reads % 2 == 0) return std::unexpected("parse config: bad");
        return config::read_app_config();
    };
    coordinator_->queue.enqueue_path(home_ / "Downloads" / "a");
    fresh_sink();
    drain(false);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"auto_scan_started", "scan_failed", "scan_complete"}));
    EXPECT_EQ(coordinator_->queue.take().paths, std::vector<fs::path>{home_ / "Downloads" / "a"});
    auto log = activity();
    EXPECT_EQ(log[log.size() - 2], "scan_cancelled auto error: parse config: bad");

    // A background drain stopped by the configuration says so, not that the user came back.
    options_.read_config = [] {
        return std::expected<config::AppConfig, std::string>(std::unexpected("read config: x"));
    };
    fresh_sink();
    drain(true);
    EXPECT_TRUE(sink_->events().empty());
    log = activity();
    EXPECT_EQ(log.back(), "scan_cancelled auto error: read config: x");
    EXPECT_EQ(log[log.size() - 2], "scan_started auto drain background");

    // A committed drain ends as usual.
    fresh_sink();
    drain(false);
    EXPECT_EQ(names(), (std::vector<std::string>{"auto_scan_started", "scan_complete"}));
    EXPECT_EQ(activity().back(), "scan_completed open drain");
}

TEST(LoadResultsAtStart, AWalkIndexWithoutResultsStartsAfresh) {
    struct Case {
        const char* what;
        std::optional<std::string> results;  // none: no file
        bool index_kept;
    };
    const std::string valid =
        R"({"version":2,"scannedAt":5,"items":[],"summary":{"totalItems":0,"totalBytes":0,"categories":[]}})";
    const std::vector<Case> cases = {
        {"no results", std::nullopt, false},
        {"damaged results", "{\"version\":2", false},
        {"results", valid, true},
    };
    for (const auto& c : cases) {
        testing::TempHome home;
        walk_index::WalkIndex index;
        index.set_record(walk_index::Walk::DevCache, "/x", {5, 10});
        index.set_record(walk_index::Walk::LargeFiles, "/y", {5, 10});
        index.add_completed_category(Category::DevCache);
        ASSERT_TRUE(index.save());
        if (c.results)
            testing::write_text(home / ".brindle" / std::string(scan_cache::kStoreFileName),
                                *c.results);
        scan_cache::AppScanState state;
        EXPECT_TRUE(load_results_at_start(state)) << c.what;
        const auto loaded = walk_index::load();
        EXPECT_EQ(loaded.completed_categories().size(), c.index_kept ? 1u : 0u) << c.what;
        EXPECT_EQ(loaded.dirs(walk_index::Walk::DevCache).size(), c.index_kept ? 1u : 0u);
        EXPECT_EQ(loaded.dirs(walk_index::Walk::LargeFiles).size(), c.index_kept ? 1u : 0u);
    }

    // No index saved: none is made. A results file that cannot be read is the error.
    testing::TempHome home;
    testing::make_dir(home / ".brindle" / std::string(scan_cache::kStoreFileName));
    scan_cache::AppScanState state;
    const auto loaded = load_results_at_start(state);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "read scan cache: Is a directory");
    EXPECT_FALSE(fs::exists(home / ".brindle" / "walk-index.json"));
}

// A deletion killed before its prune, or files removed while the program was down: the results
// file still lists them. The start leaves out every item whose path is gone (a dangling link is
// still there; a text holding U+FFFD may stand for bytes it cannot name), re-summarises and writes
// the file once; with nothing gone the file is left as it was.
TEST(LoadResultsAtStart, ItemsWhosePathIsGoneAreLeftOutAndTheFileWrittenOnce) {
    testing::TempHome home;
    const fs::path cache = home / ".brindle" / std::string(scan_cache::kStoreFileName);
    const std::string fffd = "\xEF\xBF\xBD";
    testing::write_file(home / "Downloads" / "kept.iso", 3);
    testing::make_dir(home / ".local/share/Trash/files");
    fs::create_symlink(home / "nowhere", home / "Downloads" / "dangling");
    auto item = [](std::string id, Category category, const fs::path& path, std::uint64_t size) {
        models::ScanItem made;
        made.id = std::move(id);
        made.category = category;
        made.name = path.filename().string();
        made.path = path.string();
        made.size_bytes = size;
        made.is_deletable = category != Category::Trash;
        return made;
    };
    const std::vector<models::ScanItem> kept{
        item("kept", Category::LargeFiles, home / "Downloads" / "kept.iso", 3),
        item("dangling", Category::LargeFiles, home / "Downloads" / "dangling", 1),
        item("lossy", Category::LargeFiles, home / "Downloads" / ("x" + fffd), 1),
        item("trash-folder", Category::Trash, home / ".local/share/Trash", 4),
    };
    std::vector<models::ScanItem> stored = kept;
    stored.insert(stored.begin() + 1,
                  item("removed", Category::DevCache, home / "code/app/node_modules", 50));
    stored.push_back(item("inner", Category::DevCache, home / "code/app/node_modules/x", 20));
    stored.push_back(item("downloads-folder", Category::Downloads, home / "Nowhere", 9));
    const scan_cache::ScanCacheStore before{2, 1234, stored, scanner::summarize_items(stored)};
    testing::write_text(cache, scan_cache::store_text(before));

    scan_cache::AppScanState state;
    ASSERT_TRUE(load_results_at_start(state));
    const scan_cache::ScanCacheStore after{2, 1234, kept, scanner::summarize_items(kept)};
    EXPECT_EQ(*state.items.lock(), kept);
    EXPECT_EQ(*state.summary.lock(), after.summary);
    EXPECT_EQ(*state.scanned_at.lock(), 1234);
    EXPECT_EQ(testing::read_text(cache), scan_cache::store_text(after));

    // Nothing gone: not written at all, the stored summary used as it is.
    const auto inode = platform::file_stat(cache, false).value().inode;
    scan_cache::AppScanState again;
    ASSERT_TRUE(load_results_at_start(again));
    EXPECT_EQ(*again.items.lock(), kept);
    EXPECT_EQ(platform::file_stat(cache, false).value().inode, inode);
}

}  // namespace
}  // namespace brindle::auto_scan
