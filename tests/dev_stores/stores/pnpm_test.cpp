/*
 * Tests the pnpm store: which home folders detect reports and in what order, how is_cache_root
 * judges a path, and how inventory and recommend turn store versions, Node runtimes, global
 * packages and cache folders into named entries with verdicts. Each test builds a throwaway home
 * with TempHome and shapes folder sizes and modification times with version_dir. It then compares
 * the entries that shown_entries returns for that home. A few tests call recommend directly on
 * hand-built StoreEntry values, to fix tie-breaking and renaming rules that the file system cannot
 * easily set up.
 */
#include "dev_stores/stores/pnpm.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dev_stores/inventory.hpp"
#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::stores::pnpm {
namespace {

namespace fs = std::filesystem;
using models::StoreEntry;
using models::Verdict;
using testing::entry_names;
using testing::make_dir;
using testing::set_age;
using testing::shown_entries;
using testing::write_file;

// The reason every older store version carries, whether its verdict is Remove or Review.
const std::string kUnusedStore =
    "Older pnpm store format. Safe to prune if no project still uses it.";

// Looks up an entry by exact name. On a miss it records a non-fatal failure and returns a default
// entry, so the caller's EXPECT fails on that entry's fields instead of reading an invalid
// reference.
const StoreEntry& named(const std::vector<StoreEntry>& entries, const std::string& name) {
    for (const StoreEntry& entry : entries)
        if (entry.name == name) return entry;
    ADD_FAILURE() << "no entry named " << name;
    // A function-local static, so the returned reference stays valid after the call returns.
    static const StoreEntry none;
    return none;
}

// A folder holding one file of `size` bytes, last modified `days` ago.
void version_dir(const fs::path& dir, std::uint64_t size, double days) {
    write_file(dir / "index", size);
    // The age is set after the file is written, because creating a file inside the folder
    // refreshes the folder's modification time.
    set_age(dir, days);
}

// All five candidates exist, created cache-first. detect must still return the three store folders
// first and then the two cache folders, each with its own description, so its order does not
// follow creation order.
TEST(PnpmDetect, KeepsExistingFoldersInOrderWithTheirDescriptions) {
    testing::TempHome home;
    for (const char* folder :
         {".cache/pnpm", "Library/Caches/pnpm", ".pnpm-store", ".local/share/pnpm", "Library/pnpm"})
        make_dir(home / folder);

    auto roots = PnpmStore().detect(home.path());
    const std::string store = "pnpm store, global packages, and managed Node versions.";
    const std::string cache =
        "pnpm metadata and dlx cache. Safe to clear; pnpm re-downloads as needed.";
    std::vector<StoreRoot> expected = {
        {home / "Library/pnpm", "pnpm", store, models::StoreKind::Pnpm},
        {home / ".local/share/pnpm", "pnpm", store, models::StoreKind::Pnpm},
        {home / ".pnpm-store", "pnpm", store, models::StoreKind::Pnpm},
        {home / "Library/Caches/pnpm", "pnpm", cache, models::StoreKind::Pnpm},
        {home / ".cache/pnpm", "pnpm", cache, models::StoreKind::Pnpm},
    };
    EXPECT_EQ(roots, expected);
}

// Library/pnpm is a symlink whose target never exists, so it must not count as a folder. Library
// itself is made only so the link can be placed. Only .cache/pnpm remains, and it gets the cache
// description.
TEST(PnpmDetect, DanglingLinkIsNoFolderAndOnlyCacheGivesOneCacheRoot) {
    testing::TempHome home;
    make_dir(home / ".cache/pnpm");
    make_dir(home / "Library");
    fs::create_symlink(home / "missing", home / "Library/pnpm");

    auto roots = PnpmStore().detect(home.path());
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].path, home / ".cache/pnpm");
    EXPECT_EQ(roots[0].label, "pnpm");
    EXPECT_TRUE(roots[0].description.starts_with("pnpm metadata and dlx cache."));
}

TEST(PnpmIsCacheRoot, JudgesTheParentTextAndTheLastComponent) {
    struct Case {
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"/h/Library/Caches/pnpm", true},
        {"/h/.cache/pnpm", true},
        {"/h/.cache/pnpm/", true},
        {"/h/Library/pnpm", false},
        {"/h/.cache/pnpm-x", false},
        {"/h/my.cache/pnpm", false},
        {"pnpm", false},
        {"/h/.cache/PNPM", false},
    };
    // The path is streamed with each check, so a failure names its case.
    for (const Case& c : cases) EXPECT_EQ(is_cache_root(c.path), c.expected) << c.path;
}

// Both runs keep v10, touched 1 day ago, as the active store. Only the age of v3 changes: 200 days
// gives Remove and 40 days gives Review. The older version is deletable in both runs, and the
// active one never is.
TEST(PnpmStoreVersions, NewestIsActiveAndAnOlderOneIsJudgedByItsAge) {
    struct Case {
        double old_days;
        Verdict old_verdict;
    };
    // A fresh home is made for each case, so the two runs cannot see each other's folders.
    for (const Case c : {Case{200, Verdict::Remove}, Case{40, Verdict::Review}}) {
        testing::TempHome home;
        version_dir(home / "Library/pnpm/store/v3", 100, c.old_days);
        version_dir(home / "Library/pnpm/store/v10", 50, 1);

        auto shown = shown_entries(PnpmStore(), home.path());
        ASSERT_EQ(entry_names(shown),
                  (std::vector<std::string>{"Unused store v3", "Active store v10"}));
        EXPECT_EQ(shown[0].verdict, c.old_verdict);
        EXPECT_EQ(shown[0].reason, kUnusedStore);
        EXPECT_TRUE(shown[0].is_deletable);
        EXPECT_EQ(shown[1].verdict, Verdict::Keep);
        EXPECT_EQ(shown[1].reason, "Current pnpm store layout; leave this unless you migrate.");
        EXPECT_FALSE(shown[1].is_deletable);
        // The active size is exactly the one 50-byte file written into v10.
        EXPECT_EQ(shown[1].size_bytes, 50u);
    }
}

// With identical modification times, the folder that inventory::child_dirs lists second wins. The
// test therefore asks child_dirs for the order instead of assuming one.
TEST(PnpmStoreVersions, OnEqualTimesTheLaterListedIsActive) {
    testing::TempHome home;
    const fs::path store = home / "Library/pnpm/store";
    version_dir(store / "v3", 10, 5);
    version_dir(store / "v10", 10, 5);
    // Both times are pinned to the same fixed second, overriding the ages version_dir gave them.
    testing::set_mtime(store / "v3", 1'700'000'000);
    testing::set_mtime(store / "v10", 1'700'000'000);

    const auto listed = inventory::child_dirs(store);
    ASSERT_EQ(listed.size(), 2u);
    auto shown = shown_entries(PnpmStore(), home.path());
    // Names are built from the listed order, so the test holds whatever order the file system
    // returns.
    EXPECT_EQ(named(shown, "Active store " + listed[1].filename().string()).verdict, Verdict::Keep);
    EXPECT_EQ(named(shown, "Unused store " + listed[0].filename().string()).verdict,
              Verdict::Remove);
}

// A store folder with no version subfolders is inventoried as a single 'pnpm store cache' entry of
// size 0. recommend names the active store after the path's last component, not the entry name,
// which gives 'Active store store'.
TEST(PnpmStoreVersions, EmptyStoreFolderIsTheActiveStore) {
    testing::TempHome home;
    make_dir(home / ".local/share/pnpm/store");

    PnpmStore store;
    // .at(0) throws instead of reading past the end if detect found no root.
    auto entries = store.inventory(store.detect(home.path()).at(0));
    ASSERT_EQ(entry_names(*entries), std::vector<std::string>{"pnpm store cache"});
    EXPECT_EQ((*entries)[0].size_bytes, 0u);
    auto shown = store.recommend(*entries);
    EXPECT_EQ(entry_names(shown), std::vector<std::string>{"Active store store"});
    EXPECT_EQ(shown[0].verdict, Verdict::Keep);
}

// A .pnpm-store folder lists its versions directly. The empty v1 yields no entry, so v3 is the
// only version and, being alone, is active.
TEST(PnpmStoreVersions, StandaloneStoreListsItsSizedVersions) {
    testing::TempHome home;
    version_dir(home / ".pnpm-store/v3", 10, 3);
    make_dir(home / ".pnpm-store/v1");

    PnpmStore store;
    auto entries = store.inventory(store.detect(home.path()).at(0));
    ASSERT_EQ(entry_names(*entries), std::vector<std::string>{"pnpm store v3"});
    EXPECT_EQ(entry_names(store.recommend(*entries)), std::vector<std::string>{"Active store v3"});
}

// recommend works on entries alone. An entry whose last_modified was never set is ordered as time
// 0.
TEST(PnpmStoreVersions, EntryWithoutTimeCountsAsTimeZero) {
    StoreEntry timeless;
    timeless.name = "pnpm store v1";
    timeless.path = "/h/Library/pnpm/store/v1";
    StoreEntry dated = timeless;
    dated.name = "pnpm store v3";
    dated.path = "/h/Library/pnpm/store/v3";
    // An explicit 0 ties with the unset time.
    dated.last_modified = 0;

    PnpmStore store;
    // Equal at 0: the later one wins.
    auto shown = store.recommend(std::vector<StoreEntry>{dated, timeless});
    EXPECT_EQ(entry_names(shown), (std::vector<std::string>{"Unused store v3", "Active store v1"}));
    EXPECT_EQ(shown[0].verdict, Verdict::Remove);

    // One second is enough for v3 to outrank the timeless v1, so the roles swap. v1 at time 0 is
    // far past any age limit, so it gets Remove with the usual reason.
    dated.last_modified = 1;
    shown = store.recommend(std::vector<StoreEntry>{dated, timeless});
    EXPECT_EQ(entry_names(shown), (std::vector<std::string>{"Unused store v1", "Active store v3"}));
    EXPECT_EQ(shown[0].verdict, Verdict::Remove);
    EXPECT_EQ(shown[0].reason, kUnusedStore);
}

TEST(PnpmNode, NewestRuntimeStaysAndEmptyOnesAreListed) {
    testing::TempHome home;
    const fs::path nodejs = home / "Library/pnpm/nodejs";
    version_dir(nodejs / "18.19.0", 300, 100);
    make_dir(nodejs / "20.11.1");
    // Its age is set explicitly, because make_dir leaves a fresh time.
    set_age(nodejs / "20.11.1", 50);
    version_dir(nodejs / "22.2.0", 200, 2);

    auto shown = shown_entries(PnpmStore(), home.path());
    EXPECT_EQ(entry_names(shown),
              (std::vector<std::string>{"Older Node 18.19.0", "Older Node 20.11.1",
                                        "Active Node 22.2.0"}));
    EXPECT_EQ(shown[0].verdict, Verdict::Remove);
    EXPECT_EQ(shown[0].reason, "Older Node runtime; pnpm can reinstall if needed.");
    EXPECT_EQ(shown[1].size_bytes, 0u);
    EXPECT_EQ(shown[2].verdict, Verdict::Keep);
    EXPECT_EQ(shown[2].reason, "Newest Node version managed by pnpm.");
    EXPECT_FALSE(shown[2].is_deletable);
}

// Eight global packages are each listed as 'Global <folder>' and kept as recently used. A ninth
// package collapses them into one 'Global packages' entry for the global folder, sized as the sum
// 9 × 10 = 90 bytes.
TEST(PnpmGlobal, FewPackagesAreListedAndManyAreOneEntry) {
    for (int count : {8, 9}) {
        testing::TempHome home;
        for (int i = 0; i < count; ++i) {
            version_dir(home / "Library/pnpm/global" / std::to_string(i), 10, 1);
        }
        auto shown = shown_entries(PnpmStore(), home.path());
        if (count == 8) {
            ASSERT_EQ(shown.size(), 8u);
            for (const StoreEntry& entry : shown) {
                EXPECT_EQ(entry.name, "Global " + fs::path(entry.path).filename().string());
                EXPECT_EQ(entry.verdict, Verdict::Keep);
                EXPECT_EQ(entry.reason, "Recently used");
            }
        } else {
            ASSERT_EQ(entry_names(shown), std::vector<std::string>{"Global packages"});
            EXPECT_EQ(shown[0].path, (home / "Library/pnpm/global").string());
            EXPECT_EQ(shown[0].size_bytes, 90u);
        }
    }
}

// Every leading 'global' word is dropped, not just the first, so 'global global 5' shows as
// 'Global 5'.
TEST(PnpmGlobal, EveryLeadingGlobalWordIsDropped) {
    StoreEntry entry;
    entry.name = "global global 5";
    entry.path = "/h/Library/pnpm/global/5";
    auto shown = PnpmStore().recommend(std::vector<StoreEntry>{entry});
    EXPECT_EQ(shown.at(0).name, "Global 5");
}

// Inside a cache root, dlx becomes 'pnpm dlx cache' with Remove. metadata-v1.3 and v11 become
// metadata caches with Review, yet stay deletable. tmp keeps its own name and an age verdict: 45
// days gives Review. The empty folder gets no entry.
TEST(PnpmCache, FallbackNamesMetadataAndDlxAndLeavesOtherFolders) {
    testing::TempHome home;
    const fs::path cache = home / "Library/Caches/pnpm";
    version_dir(cache / "metadata-v1.3", 300, 1);
    version_dir(cache / "dlx", 200, 1);
    version_dir(cache / "tmp", 100, 45);
    version_dir(cache / "v11", 250, 1);
    version_dir(cache / "v10", 150, 1);
    make_dir(cache / "empty");

    auto shown = shown_entries(PnpmStore(), home.path());
    ASSERT_EQ(entry_names(shown),
              (std::vector<std::string>{"pnpm dlx cache", "pnpm metadata cache (metadata-v1.3)",
                                        "pnpm metadata cache (v11)", "tmp", "v10"}));
    EXPECT_EQ(shown[0].verdict, Verdict::Remove);
    EXPECT_EQ(shown[0].reason,
              "One-off pnpm dlx packages. Safe to clear; re-downloaded on next run.");
    EXPECT_EQ(shown[1].verdict, Verdict::Review);
    EXPECT_EQ(shown[1].reason,
              "Registry metadata cache. Safe to clear; pnpm re-fetches as needed.");
    EXPECT_TRUE(shown[1].is_deletable);
    EXPECT_EQ(shown[2].reason, shown[1].reason);
    EXPECT_EQ(shown[3].verdict, Verdict::Review);
    EXPECT_EQ(shown[3].reason, "Last touched 45 days ago");
    // Only "v11" among version-like folders is the metadata cache; others keep their age verdict.
    EXPECT_EQ(shown[4].verdict, Verdict::Keep);
    EXPECT_EQ(shown[4].reason, "Recently used");
}

// Library/pnpm is not a cache root, so loose is not listed. In .cache/pnpm the store version v3 is
// found, so dlx there gets no fallback entry.
TEST(PnpmCache, NoFallbackOutsideCacheRootsOrOnceSomethingIsListed) {
    testing::TempHome home;
    version_dir(home / "Library/pnpm/loose", 10, 1);
    version_dir(home / ".cache/pnpm/store/v3", 10, 1);
    version_dir(home / ".cache/pnpm/dlx", 10, 1);

    auto shown = shown_entries(PnpmStore(), home.path());
    EXPECT_EQ(entry_names(shown), std::vector<std::string>{"Active store v3"});
}

// maintenance_commands offers exactly one command, `pnpm store prune`, under the id store_prune.
TEST(PnpmMaintenance, OffersStorePrune) {
    auto commands = PnpmStore().maintenance_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, "store_prune");
    EXPECT_EQ(commands[0].command, "pnpm");
    EXPECT_EQ(commands[0].args, (std::vector<std::string>{"store", "prune"}));
}

}  // namespace
}  // namespace brindle::dev_stores::stores::pnpm
