/*
 * Tests the in-memory scan state and its file together. prune_items, persist_scan and
 * merge_category_scoped each change the items, summary and scan time and write the store file
 * under a temporary home, and snapshot reads the state back. Each test starts a state with seed,
 * as if read from disk. It then compares the result with snapshot, with a summary recomputed by
 * summarize_items, and with the file parsed by parse_store. MergeTest makes real folders because
 * merges drop new items whose path is missing. The last test runs merges and prunes from eight
 * threads on one state.
 */
#include "scan_cache/scan_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "models/json.hpp"
#include "scan_cache/replace.hpp"
#include "scan_cache/store.hpp"
#include "scanner/summary.hpp"
#include "support/temp_home.hpp"

namespace brindle::scan_cache {
namespace {

namespace fs = std::filesystem;
using models::Category;
using models::ScanItem;

// Builds an item with a fixed name and, unless given, a size of 1, so only id, category and path
// vary between tests.
ScanItem item(std::string id, Category category, std::string path, std::uint64_t size = 1) {
    ScanItem out;
    out.id = std::move(id);
    out.category = category;
    out.name = "n";
    out.path = std::move(path);
    out.size_bytes = size;
    return out;
}

std::vector<std::string> ids_of(const std::vector<ScanItem>& items) {
    std::vector<std::string> ids;
    for (const auto& scan_item : items) ids.push_back(scan_item.id);
    return ids;
}

// Wall-clock seconds since the epoch, the unit that scanned_at is compared in.
std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The store file sits in ".brindle" under the home, named by kStoreFileName.
fs::path store_file(const testing::TempHome& home) {
    return home / ".brindle" / std::string(kStoreFileName);
}

// The file parses and holds exactly what the state holds.
void expect_file_matches_state(const testing::TempHome& home, AppScanState& state) {
    // Reads back what the last write left. A failed parse or an empty snapshot stops the check.
    const auto stored = parse_store(testing::read_text(store_file(home)));
    ASSERT_TRUE(stored);
    const auto cached = snapshot(state);
    ASSERT_TRUE(cached);
    EXPECT_EQ(stored->scanned_at, cached->scanned_at);
    EXPECT_EQ(stored->items, cached->items);
    EXPECT_EQ(stored->summary, cached->summary);
}

// A state holding `items` with the scan time `scanned_at`, as if hydrated.
void seed(AppScanState& state, std::vector<ScanItem> items, std::int64_t scanned_at) {
    // Holds the items lock while it sets the summary and the time, taking the locks in the order
    // items, summary, time. The items move in last, after the summary has been computed from them.
    auto held = state.items.lock();
    *state.summary.lock() = scanner::summarize_items(items);
    *state.scanned_at.lock() = scanned_at;
    *held = std::move(items);
}

TEST(PruneItems, ByExactPathTextOrIdAndKeepsTheScanTime) {
    testing::TempHome home;
    AppScanState state;
    seed(state,
         {item("1", Category::Dotfiles, "/h/a"), item("2", Category::Dotfiles, "/h/a/b"),
          item("3", Category::SystemCache, "/h/c/"), item("4", Category::Trash, "/h/d"),
          item("5", Category::Dotfiles, "/h/e")},
         1000);
    // "/h/a" is only a parent of item 2, "/h/c" differs from "/h/c/" by its text, "4" is an id.
    const std::vector<std::string> item_paths = {"/h/a", "/h/c", "/h//e"};
    // The text "/h/a/b" in the id list matches item 2's path but no id, so item 2 stays. "/h//e"
    // likewise spares item 5, whose path is "/h/e".
    const std::vector<std::string> ids = {"4", "/h/a/b"};
    const auto summary = prune_items(state, item_paths, ids);
    ASSERT_TRUE(summary) << summary.error();
    const auto cached = snapshot(state);
    ASSERT_TRUE(cached);
    EXPECT_EQ(ids_of(cached->items), (std::vector<std::string>{"2", "3", "5"}));
    // Pruning keeps the seeded scan time 1000 rather than stamping a new one.
    EXPECT_EQ(cached->scanned_at, 1000);
    // The returned summary is recomputed from the items that are left, not carried over from the
    // seed.
    EXPECT_EQ(*summary, scanner::summarize_items(cached->items));
    EXPECT_EQ(cached->summary, *summary);
    expect_file_matches_state(home, state);
}

TEST(PruneItems, NothingToPruneOnAFreshStateStoresAnEmptyResult) {
    testing::TempHome home;
    AppScanState state;
    // The time is taken before the call so the stamped time can be bounded on both sides.
    const std::int64_t before = now_seconds();
    const auto summary = prune_items(state, {}, {});
    ASSERT_TRUE(summary) << summary.error();
    const auto cached = snapshot(state);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->items.empty());
    EXPECT_EQ(cached->summary, models::ScanSummary{});
    EXPECT_GE(cached->scanned_at, before);
    EXPECT_LE(cached->scanned_at, now_seconds());
    // An empty result still serializes with its time, a zeroed summary and an empty items list.
    EXPECT_EQ(models::to_json(*cached),
              R"({"scannedAt":)" + std::to_string(cached->scanned_at) +
                  R"(,"summary":{"totalItems":0,"totalBytes":0,"categories":[]},"items":[]})");
    expect_file_matches_state(home, state);
}

TEST(PersistScan, ReplacesEverythingStampsTheTimeAndKeepsMemoryWhenTheWriteFails) {
    testing::TempHome home;
    // A folder at the store path makes the write fail after memory has already changed.
    testing::make_dir(store_file(home));  // a folder where the file goes
    AppScanState state;
    seed(state, {item("old", Category::Dotfiles, "/h/a")}, 1000);
    models::ScanSummary given;
    given.total_items = 42;  // stored as given, not recomputed
    const auto written = persist_scan(state, {item("new", Category::Trash, "/h/t")}, given);
    ASSERT_FALSE(written);
    // The error names the step, followed by the system's message.
    EXPECT_EQ(written.error(), "write scan cache: Is a directory");
    const auto cached = snapshot(state);
    ASSERT_TRUE(cached);
    // The new items and the given summary stay in memory although the write failed. The time is
    // also stamped anew, above the seeded 1000.
    EXPECT_EQ(ids_of(cached->items), std::vector<std::string>{"new"});
    EXPECT_EQ(cached->summary, given);
    EXPECT_GT(cached->scanned_at, 1000);
}

class MergeTest : public ::testing::Test {
  protected:
    // An existing folder in the home, as a path text.
    std::string folder(const std::string& rel) {
        // The folder is made on disk because merge_category_scoped drops new items whose path does
        // not exist.
        testing::make_dir(home_ / rel);
        return (home_ / rel).string();
    }

    testing::TempHome home_;
    AppScanState state_;
};

TEST_F(MergeTest, ScopedMergeReplacesWhatTheScanLookedAtAndAppendsTheNewItems) {
    const std::string app = folder("work/app");
    const std::string lib = folder("work/lib");
    const std::string modules = folder("work/app/node_modules");
    seed(
        state_,
        {item("cache-app", Category::DevCache, modules), item("other-cat", Category::Dotfiles, app),
         item("cache-lib", Category::DevCache, lib + "/target"),
         item("store-work", Category::DevStores, (home_ / "work").string())},
        1000);
    const std::vector<fs::path> scope = {app};
    // Only cache-app, a DevCache item under the scope, gives way. cache-lib beside the scope and
    // other-cat of another category stay, old items keep their order, and the new items are
    // appended.
    const auto merged = merge_category_scoped(
        state_, Category::DevCache, {item("cache-app-2", Category::DevCache, modules)}, scope);
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(ids_of(merged->items),
              (std::vector<std::string>{"other-cat", "cache-lib", "store-work", "cache-app-2"}));
    EXPECT_EQ(merged->summary, scanner::summarize_items(merged->items));
    const auto cached = snapshot(state_);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->items, merged->items);
    EXPECT_GT(cached->scanned_at, 1000);
    expect_file_matches_state(home_, state_);

    // A DevStores root containing the scope is rescanned and so replaced, not doubled.
    const auto stores = merge_category_scoped(
        state_, Category::DevStores,
        {item("store-work-2", Category::DevStores, (home_ / "work").string())}, scope);
    ASSERT_TRUE(stores) << stores.error();
    // The new store item goes last, after cache-app-2, which the previous merge appended.
    EXPECT_EQ(ids_of(stores->items),
              (std::vector<std::string>{"other-cat", "cache-lib", "cache-app-2", "store-work-2"}));
}

TEST_F(MergeTest, EmptyOrNoScopeReplacesTheWholeCategory) {
    const std::string a = folder("a");
    // Runs once with an empty list and once with no scope at all, reseeding first so that each run
    // starts from the same two items.
    for (const bool empty_list : {true, false}) {
        seed(state_,
             {item("x1", Category::Dotfiles, "/elsewhere"), item("keep", Category::Trash, a)}, 5);
        const std::vector<fs::path> none;
        scanner::ScopeList scope;
        if (empty_list) scope = std::span<const fs::path>(none);
        const auto merged = merge_category_scoped(state_, Category::Dotfiles,
                                                  {item("x2", Category::Dotfiles, a)}, scope);
        ASSERT_TRUE(merged) << merged.error();
        // x1 at "/elsewhere" gives way although no scope covers it. The Trash item stays and x2 is
        // appended.
        EXPECT_EQ(ids_of(merged->items), (std::vector<std::string>{"keep", "x2"})) << empty_list;
    }
}

TEST_F(MergeTest, DropsNewItemsWhosePathIsGoneButKeepsADanglingLink) {
    const std::string kept = folder("kept");
    const std::string gone = folder("gone");
    // The folder is made and then removed, so "gone" names a path that no longer exists.
    fs::remove(gone);
    const fs::path link = home_ / "link";
    // The link's target is never made. The test expects the link kept, so the check for missing
    // paths does not require the target to exist.
    fs::create_symlink(home_ / "missing-target", link);
    const auto merged = merge_category_scoped(
        state_, Category::Dotfiles,
        {item("kept", Category::Dotfiles, kept), item("gone", Category::Dotfiles, gone),
         item("link", Category::Dotfiles, link.string()),
         item("lossy", Category::Dotfiles, (home_ / "bad\xEF\xBF\xBDname").string())},
        std::nullopt);
    ASSERT_TRUE(merged) << merged.error();
    // The "lossy" item is kept although nothing was made at its path.
    EXPECT_EQ(ids_of(merged->items), (std::vector<std::string>{"kept", "link", "lossy"}));
}

TEST_F(MergeTest, LargeFilesDownloadsPassItemsFollowThePass) {
    const std::string downloads = folder("Downloads");
    // These files exist so that the new item at old.dmg passes the merge's check for missing
    // paths.
    testing::write_file(home_ / "Downloads/old.dmg", 1);
    testing::write_file(home_ / "Downloads/big.zip", 1);
    auto pass_item = item("pass", Category::LargeFiles, downloads + "/old.dmg");
    pass_item.description = std::string(kDownloadsPassDescription);
    auto walk_item = item("walk", Category::LargeFiles, downloads + "/big.zip");
    walk_item.description = "Large file (≥ 1 bytes). Review before deleting.";
    seed(state_, {pass_item, walk_item}, 5);
    // Written after the seed. The scope names this file, which sits beside old.dmg and big.zip.
    testing::write_file(home_ / "Downloads/new.zip", 1);
    auto rescanned = pass_item;
    rescanned.id = "pass-2";
    const std::vector<fs::path> scope = {home_ / "Downloads/new.zip"};
    const auto merged = merge_category_scoped(state_, Category::LargeFiles, {rescanned}, scope);
    ASSERT_TRUE(merged) << merged.error();
    // The pass item is replaced through the Downloads rule although the scope names only new.zip.
    // The walk item stays beside it, and pass-2 is appended.
    EXPECT_EQ(ids_of(merged->items), (std::vector<std::string>{"walk", "pass-2"}));
}

// The Downloads pass looks past a scope inside Downloads: the item it makes for an installer
// that was a walk item takes that item's place instead of sitting beside it.
TEST_F(MergeTest, ANewItemTakesThePlaceOfTheOldOneAtItsPath) {
    const std::string downloads = folder("Downloads");
    folder("Downloads/sub");
    testing::write_file(home_ / "Downloads/old.dmg", 1);
    auto young = item("walk", Category::LargeFiles, downloads + "/old.dmg");
    young.description = "Large file (≥ 1 bytes). Review before deleting.";
    // Two items share one path in different categories. Only the LargeFiles item can be replaced.
    seed(state_, {young, item("other", Category::Dotfiles, downloads + "/old.dmg")}, 5);
    // The doubled separator shows that the new item matches the old path by parts, not by text.
    auto aged = item("pass", Category::LargeFiles, downloads + "//old.dmg");
    aged.description = std::string(kDownloadsPassDescription);
    // The scope is a subfolder that holds neither item, and "walk" has no pass text. So neither
    // the scope rule nor the Downloads rule replaces it; only the path match does.
    const std::vector<fs::path> scope = {home_ / "Downloads/sub"};
    const auto merged = merge_category_scoped(state_, Category::LargeFiles, {aged}, scope);
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(ids_of(merged->items), (std::vector<std::string>{"other", "pass"}));
}

// Eight threads merge their own category and prune what they just merged, all at once. A lost
// update would bring a pruned item back or drop another thread's merge; interleaved writes would
// leave a file that does not parse or differs from memory.
TEST(ScanCacheConcurrency, MergesAndPrunesFromEightThreadsStayConsistent) {
    testing::TempHome home;
    AppScanState state;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    // Eight different categories, so each thread's unscoped merge replaces only that thread's own
    // items.
    const Category categories[kThreads] = {
        Category::Dotfiles,   Category::DevCache,       Category::DormantApps,
        Category::AppSupport, Category::DeveloperTools, Category::SystemCache,
        Category::Browser,    Category::Backups,
    };
    std::vector<std::string> folders;
    for (int t = 0; t < kThreads; ++t) {
        testing::make_dir(home / std::to_string(t));
        folders.push_back((home / std::to_string(t)).string());
    }
    std::mutex pruned_mutex;
    std::set<std::string> pruned;
    // Each slot is written by one thread and read only after every thread has been joined.
    std::vector<std::string> last_kept(kThreads);
    std::vector<std::string> failures(kThreads);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string prefix = std::to_string(t) + "-" + std::to_string(round);
                const std::string doomed = prefix + "-doomed";
                const std::string kept = prefix + "-kept";
                // With no scope the merge replaces the whole category, dropping the kept item this
                // thread added in the round before.
                const auto merged = merge_category_scoped(state, categories[t],
                                                          {item(doomed, categories[t], folders[t]),
                                                           item(kept, categories[t], folders[t])},
                                                          std::nullopt);
                if (!merged) failures[t] = merged.error();
                const std::vector<std::string> ids = {doomed};
                // The doomed item is pruned by id right after its merge, while other threads are
                // merging and pruning.
                if (auto summary = prune_items(state, {}, ids); !summary)
                    failures[t] = summary.error();
                // The set is shared by all threads, so each insertion takes the mutex.
                std::lock_guard lock(pruned_mutex);
                pruned.insert(doomed);
            }
            last_kept[t] = std::to_string(t) + "-" + std::to_string(kRounds - 1) + "-kept";
        });
    }
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << t;
    expect_file_matches_state(home, state);
    const auto cached = snapshot(state);
    ASSERT_TRUE(cached);
    std::vector<std::string> ids = ids_of(cached->items);
    // A lost update would show up here as a pruned id brought back.
    for (const auto& id : ids) EXPECT_FALSE(pruned.contains(id)) << id;
    std::sort(ids.begin(), ids.end());
    std::sort(last_kept.begin(), last_kept.end());
    // Each thread leaves only its last round's kept item, so the sorted ids must equal the sorted
    // list of those items.
    EXPECT_EQ(ids, last_kept);
    EXPECT_EQ(cached->summary, scanner::summarize_items(cached->items));
}

}  // namespace
}  // namespace brindle::scan_cache
