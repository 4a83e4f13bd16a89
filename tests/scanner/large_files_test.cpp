#include "scanner/large_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "paths/components.hpp"
#include "paths/text.hpp"
#include "scanner/dev_cache.hpp"
#include "scanner/summary.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_home.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::scanner::large_files {
namespace {

namespace fs = std::filesystem;
using models::ScanItem;
using walk_index::Walk;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kThreshold = 500 * kMiB;
constexpr std::uint64_t kNever = std::uint64_t{1} << 60;  // no walk item
const std::string kInstaller = "Large installer/archive in Downloads (>100MB, >90 days old).";

class LargeFilesScan : public ::testing::Test {
  protected:
    std::vector<ScanItem> run(std::uint64_t threshold = kThreshold,
                              std::optional<std::vector<fs::path>> scope = std::nullopt,
                              std::span<const ScanItem> previous = {},
                              std::vector<std::string> excludes = {}) {
        ScopeList scope_list;
        if (scope) scope_list = std::span<const fs::path>(*scope);
        walk_index::WalkIndex fresh;
        auto result = scan_large_files(home_.path(), threshold, excludes, cancel_, scope_list,
                                       keep_index_ ? &index_ : &fresh, previous);
        EXPECT_TRUE(result.has_value());
        return result.value_or(std::vector<ScanItem>{});
    }

    // Item paths relative to the home, with " (D)" after Downloads-pass items.
    std::vector<std::string> found(const std::vector<ScanItem>& items) const {
        std::vector<std::string> out;
        for (const ScanItem& item : items) {
            std::string rel = fs::path(item.path).lexically_relative(home_.path()).string();
            if (item.description == kInstaller) rel += " (D)";
            out.push_back(rel);
        }
        return out;
    }

    std::set<std::string> found_set(const std::vector<ScanItem>& items) const {
        auto list = found(items);
        return {list.begin(), list.end()};
    }

    // One item per path, and the category's total in the summary equals the sum over the
    // distinct files (none of these lies under another).
    static void expect_each_path_once(const std::vector<ScanItem>& items) {
        std::set<std::string> paths;
        std::uint64_t bytes = 0;
        for (const ScanItem& item : items) {
            EXPECT_TRUE(paths.insert(paths::with_single_separators(item.path)).second) << item.path;
            bytes += item.size_bytes;
        }
        const auto summary = summarize_items(items);
        if (items.empty()) return;
        ASSERT_EQ(summary.categories.size(), 1u);
        EXPECT_EQ(summary.categories[0].item_count, items.size());
        EXPECT_EQ(summary.categories[0].total_bytes, bytes);
        EXPECT_EQ(summary.total_bytes, bytes);
    }

    testing::TempHome home_;
    // Each run starts from an empty index unless a test keeps one across runs.
    bool keep_index_ = false;
    walk_index::WalkIndex index_;
    std::atomic<bool> cancel_{false};
};

TEST_F(LargeFilesScan, WalkItemsStartAtTheThreshold) {
    testing::write_file(home_ / "data" / "at.bin", kThreshold);
    testing::write_file(home_ / "data" / "below.bin", kThreshold - 1);
    testing::write_file(home_ / "data" / "deep" / "er" / "above.img", kThreshold + 1);
    testing::set_age(home_ / "data" / "at.bin", 3);
    const auto items = run();
    EXPECT_EQ(found_set(items), (std::set<std::string>{"data/at.bin", "data/deep/er/above.img"}));
    for (const ScanItem& item : items) {
        EXPECT_EQ(item.category, models::Category::LargeFiles);
        EXPECT_EQ(item.description, "Large file (\u2265 524288000 bytes). Review before deleting.");
        EXPECT_EQ(item.verdict, models::Verdict::Review);
        EXPECT_TRUE(item.is_deletable);
        EXPECT_FALSE(item.has_children);
        EXPECT_FALSE(item.last_accessed);
        EXPECT_FALSE(item.cache_kind);
        EXPECT_EQ(item.id.size(), 36u);
        if (item.name == "at.bin") {
            EXPECT_EQ(item.size_bytes, kThreshold);
            ASSERT_TRUE(item.last_modified);
            EXPECT_NEAR(static_cast<double>(*item.last_modified),
                        static_cast<double>(std::time(nullptr) - 3 * 86400), 5.0);
        }
    }
    EXPECT_NE(items[0].id, items[1].id);

    // Threshold 0: every regular file, the empty one included.
    testing::write_file(home_ / "empty");
    EXPECT_EQ(run(0).size(), 4u);
}

// Two files whose paths share one text: the one whose name is not UTF-8 is found but never
// deletable, so picking it cannot delete its neighbour; the other is deleted as itself.
TEST_F(LargeFilesScan, AFileWhosePathIsNotUtf8IsFoundButNotDeletable) {
    const std::string fffd = "\xEF\xBF\xBD";
    testing::write_file(home_ / "data" / "twin\xff.bin", 7);
    testing::write_file(home_ / "data" / ("twin" + fffd + ".bin"), 6);
    testing::write_file(home_ / "data" / "back\\slash.bin", 5);
    std::map<std::uint64_t, std::pair<std::string, bool>> seen;
    for (const ScanItem& item : run(5)) seen[item.size_bytes] = {item.path, item.is_deletable};
    const std::string twin = (home_ / "data" / ("twin" + fffd + ".bin")).string();
    EXPECT_EQ(seen, (std::map<std::uint64_t, std::pair<std::string, bool>>{
                        {5, {(home_ / "data" / "back\\slash.bin").string(), true}},
                        {6, {twin, true}},
                        {7, {twin, false}},
                    }));
}

TEST_F(LargeFilesScan, DownloadsPassTakesOldBigInstallersDirectlyInDownloads) {
    struct Case {
        std::string name;
        std::uint64_t size;
        double days;
        bool reported;
    };
    const Case cases[] = {
        {"Setup.DMG", 200 * kMiB, 120, true},     {"young.dmg", 200 * kMiB, 89, false},
        {"ninety.pkg", 200 * kMiB, 90.01, true},  {"exact.iso", 104'857'600, 200, false},
        {"one-more.iso", 104'857'601, 200, true}, {"a.b.Zip", 200 * kMiB, 100, true},
        {"archive.tar", 200 * kMiB, 100, false},  {".zip", 200 * kMiB, 100, false},
        {"zip", 200 * kMiB, 100, false},          {"sub/nested.dmg", 200 * kMiB, 100, false},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        testing::write_file(home_ / "Downloads" / c.name, c.size);
        testing::set_age(home_ / "Downloads" / c.name, c.days);
        if (c.reported) expected.insert("Downloads/" + c.name + " (D)");
    }
    const auto items = run(kNever);
    EXPECT_EQ(found_set(items), expected);
    for (const ScanItem& item : items) {
        EXPECT_EQ(item.category, models::Category::LargeFiles);
        EXPECT_EQ(item.verdict, models::Verdict::Review);
        EXPECT_TRUE(item.last_modified);
    }

    // A file that is both an old installer and over the threshold is reported once, by the
    // Downloads pass; the walk still reports what the pass does not take.
    const auto both = run(200 * kMiB);
    const auto names = found(both);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Downloads/Setup.DMG (D)"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Downloads/Setup.DMG"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Downloads/young.dmg"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Downloads/sub/nested.dmg"), 1);
    // The Downloads-pass items come first.
    EXPECT_TRUE(names.front().ends_with(" (D)"));
    expect_each_path_once(both);
}

TEST_F(LargeFilesScan, ScopeDecidesTheDownloadsPassAndTheRoots) {
    testing::write_file(home_ / "Downloads" / "old.dmg", 600 * kMiB);
    testing::set_age(home_ / "Downloads" / "old.dmg", 100);
    testing::write_file(home_ / "Downloads" / "new.zip", 600 * kMiB);
    testing::write_file(home_ / "Projects" / "big.bin", 600 * kMiB);
    testing::write_file(home_ / "Downloadsx" / "old.dmg", 600 * kMiB);
    testing::set_age(home_ / "Downloadsx" / "old.dmg", 100);

    // Folders beside Downloads run no Downloads pass; the home, whose walk reaches Downloads,
    // runs it, so the old installer keeps its own item there too.
    EXPECT_EQ(found_set(run(kThreshold, std::vector<fs::path>{home_.path()})),
              (std::set<std::string>{"Downloads/old.dmg (D)", "Downloads/new.zip",
                                     "Projects/big.bin", "Downloadsx/old.dmg"}));
    EXPECT_EQ(found(run(kThreshold, std::vector<fs::path>{home_ / "Projects"})),
              (std::vector<std::string>{"Projects/big.bin"}));
    EXPECT_EQ(found(run(kNever, std::vector<fs::path>{home_ / "Downloadsx"})),
              std::vector<std::string>{});

    // A changed file in Downloads: the whole pass, then the file as a root of the walk, which
    // passes over a file the pass reported, however its path is written.
    EXPECT_EQ(found(run(kThreshold, std::vector<fs::path>{home_ / "Downloads" / "new.zip"})),
              (std::vector<std::string>{"Downloads/old.dmg (D)", "Downloads/new.zip"}));
    EXPECT_EQ(found(run(kThreshold, std::vector<fs::path>{home_ / "Downloads/./old.dmg"})),
              (std::vector<std::string>{"Downloads/old.dmg (D)"}));
    EXPECT_EQ(found(run(kThreshold, std::vector<fs::path>{home_ / "Downloads"})),
              (std::vector<std::string>{"Downloads/old.dmg (D)", "Downloads/new.zip"}));
    // Roots in their order, a missing one giving nothing.
    EXPECT_EQ(found(run(kThreshold, std::vector<fs::path>{home_ / "gone", home_ / "Projects",
                                                          home_ / "Downloads" / "new.zip"})),
              (std::vector<std::string>{"Downloads/old.dmg (D)", "Projects/big.bin",
                                        "Downloads/new.zip"}));
}

TEST_F(LargeFilesScan, WalkLeavesOutHiddenRuleCloudAndNeverTouchPaths) {
    const std::vector<std::string> skipped = {
        ".hidden/big",
        "proj/.big",
        "proj/build",
        "proj/node_modules/pkg/big",
        "proj/target/big",
        "proj/Pods",
        "Library/Mobile Documents/com~apple~CloudDocs/big",
        "Library/CloudStorage/Drive/big",
        "Library/FileProvider/x/big",
        "Library/Keychains/big",
        ".ssh/big",
        "proj/.sshkeys",
    };
    const std::vector<std::string> reported = {
        "Library/Caches/big",
        "Library/Application Support/App/big",
        "Applications/Tool.app/big",
        "proj/builds",
        "proj/src/Build",
        "Library/MobileDocuments/big",
    };
    for (const std::string& rel : skipped) testing::write_file(home_ / rel, kThreshold);
    for (const std::string& rel : reported) testing::write_file(home_ / rel, kThreshold);
    const auto items = run();
    EXPECT_EQ(found_set(items), std::set<std::string>(reported.begin(), reported.end()));

    // A root whose own name is hidden, or a rule name, is walked; below it the rules hold.
    EXPECT_EQ(found(run(kThreshold, std::vector<fs::path>{home_ / ".hidden"})),
              (std::vector<std::string>{".hidden/big"}));
    EXPECT_EQ(found(run(kThreshold, std::vector<fs::path>{home_ / "proj" / "target"})),
              (std::vector<std::string>{"proj/target/big"}));
    // A scope root inside a cloud folder is still a cloud path.
    EXPECT_TRUE(run(kThreshold, std::vector<fs::path>{home_ / "Library" / "CloudStorage"}).empty());
}

// The walk judges each entry by the text of its whole path: a name whose backslashes spell a
// held-back path (markers count anywhere in the text), a name that is not UTF-8, and exclusions
// deep down or beside a name they begin, from the home and from a scope root below it.
TEST_F(LargeFilesScan, NamesAreJudgedByTheTextOfTheWholePath) {
    const std::vector<std::string> skipped = {
        "Library\\CloudStorage/big",
        "Library\\CloudStorageX/big",
        "x\\Library\\Mobile Documents/big",
        "y/Library\\FileProvider",
        "keys\\.ssh",
        "Library\\Keychains/big",
        "deep/er/most/big",
        "odd\xff/in/big",
    };
    const std::vector<std::string> reported = {
        "deep/er/mostly/big", "deep/er/big", "odd\xff/other/big", "odd\xff/big", "z\\ssh",
    };
    for (const std::string& rel : skipped) testing::write_file(home_ / rel, kThreshold);
    for (const std::string& rel : reported) testing::write_file(home_ / rel, kThreshold);
    const std::vector<std::string> excludes = {"~/deep/er/most", "~/odd\xff/in"};
    auto texts = [&](std::initializer_list<std::string> rels) {
        std::set<std::string> out;
        for (const std::string& rel : rels)
            out.insert(fs::path(paths::path_text((home_ / rel).native()))
                           .lexically_relative(home_.path())
                           .string());
        return out;
    };
    EXPECT_EQ(
        found_set(run(kThreshold, std::nullopt, {}, excludes)),
        texts({"deep/er/mostly/big", "deep/er/big", "odd\xff/other/big", "odd\xff/big", "z\\ssh"}));
    EXPECT_EQ(found_set(run(kThreshold, std::vector<fs::path>{home_ / "deep"}, {}, excludes)),
              texts({"deep/er/mostly/big", "deep/er/big"}));
    EXPECT_EQ(found_set(run(kThreshold, std::vector<fs::path>{home_ / "odd\xff"}, {}, excludes)),
              texts({"odd\xff/other/big", "odd\xff/big"}));
}

TEST_F(LargeFilesScan, TheUsersTrashIsNeverWalkedWhereverItLies) {
    // A data folder that is not hidden puts the Trash where the walk would reach it.
    testing::ScopedEnv xdg("XDG_DATA_HOME", (home_ / "data").string());
    testing::write_file(home_ / "data/Trash/files/huge.iso", kThreshold);
    testing::write_file(home_ / "data/Trash/info/huge.iso.trashinfo", kThreshold);
    testing::write_file(home_ / "data/other/big", kThreshold);
    EXPECT_EQ(found(run()), std::vector<std::string>{"data/other/big"});
    for (const fs::path& root :
         {home_ / "data/Trash", home_ / "data/Trash/files", home_ / "data/Trash/files/huge.iso"})
        EXPECT_TRUE(run(kThreshold, std::vector<fs::path>{root}).empty()) << root;
    EXPECT_EQ(found(run(kThreshold, std::vector<fs::path>{home_ / "data"})),
              std::vector<std::string>{"data/other/big"});
}

TEST_F(LargeFilesScan, ExcludedPathsAreLeftOutThroughLinksToo) {
    testing::write_file(home_ / "Work" / "big", kThreshold);
    testing::write_file(home_ / "Workshop" / "big", kThreshold);
    testing::write_file(home_ / "real" / "big", kThreshold);
    fs::create_directory_symlink(home_ / "real", home_ / "alias");
    EXPECT_EQ(found_set(run(kThreshold, std::nullopt, {}, {"~/Work", "~/alias"})),
              (std::set<std::string>{"Workshop/big"}));
    // A root reached through a link is judged by its target.
    EXPECT_TRUE(run(kThreshold, std::vector<fs::path>{home_ / "alias"}, {}, {"~/real"}).empty());
    EXPECT_TRUE(
        run(kThreshold, std::vector<fs::path>{home_ / "Work" / "big"}, {}, {"~/Work"}).empty());
}

TEST_F(LargeFilesScan, LinksCountOnlyAsScopeRoots) {
    testing::write_file(home_ / "store" / "big", kThreshold);
    fs::create_symlink(home_ / "store" / "big", home_ / "link-to-big");
    fs::create_directory_symlink(home_ / "store", home_ / "link-to-store");
    // Inside the walk the links are neither reported nor followed.
    EXPECT_EQ(found(run()), (std::vector<std::string>{"store/big"}));
    // As roots they are followed; the item keeps the link's path.
    const auto items =
        run(kThreshold, std::vector<fs::path>{home_ / "link-to-big", home_ / "link-to-store"});
    EXPECT_EQ(found(items), (std::vector<std::string>{"link-to-big", "link-to-store/big"}));
    EXPECT_EQ(items[0].size_bytes, kThreshold);
    EXPECT_EQ(items[0].name, "link-to-big");
}

TEST_F(LargeFilesScan, UnchangedFoldersCarryTheirItemsOver) {
    keep_index_ = true;
    testing::write_file(home_ / "a" / "big1", kThreshold);
    testing::write_file(home_ / "b" / "c" / "big2", kThreshold);
    testing::write_file(home_ / "Downloads" / "old.dmg", 200 * kMiB);
    testing::set_age(home_ / "Downloads" / "old.dmg", 100);
    // Times a second in the past, so that the changes below show in whole seconds.
    for (const fs::path& dir : {home_.path(), home_ / "a", home_ / "b", home_ / "b" / "c"})
        testing::set_age(dir, 1);
    const auto first = run();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(index_.dirs(Walk::LargeFiles).contains(home_.path().native()));
    EXPECT_TRUE(index_.dirs(Walk::DevCache).empty());

    // Nothing changed: the home is unchanged and its previous walk items come back as they
    // were; the Downloads pass reports afresh, and its old item is not carried over beside it.
    const auto second = run(kThreshold, std::nullopt, first);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].description, kInstaller);
    EXPECT_NE(second[0].id, first[0].id);
    EXPECT_EQ(std::vector<ScanItem>(second.begin() + 1, second.end()),
              std::vector<ScanItem>(first.begin() + 1, first.end()));
    // Stable over further rescans, and nested roots carry nothing twice.
    EXPECT_EQ(run(kThreshold, std::nullopt, second).size(), 3u);
    const auto nested =
        run(kThreshold, std::vector<fs::path>{home_.path(), home_ / "a", home_.path()}, second);
    // The home's walk reaches Downloads, so the pass runs there and makes its item afresh.
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(nested[0].description, kInstaller);
    EXPECT_EQ(std::vector<ScanItem>(nested.begin() + 1, nested.end()),
              std::vector<ScanItem>(second.begin() + 1, second.end()));
    EXPECT_EQ(found_set(run(kThreshold, std::vector<fs::path>{home_ / "a", home_ / "b"}, second)),
              (std::set<std::string>{"a/big1", "b/c/big2"}));

    // New entries in the home, b and b/c: a is carried over, b and b/c are walked again.
    std::vector<ScanItem> walked(first.begin() + 1, first.end());
    testing::write_file(home_ / "new-in-home");
    testing::write_file(home_ / "b" / "big3", kThreshold);
    testing::write_file(home_ / "b" / "c" / "small");
    const auto third = run(kThreshold, std::nullopt, walked);
    std::map<std::string, ScanItem> by_name;
    for (const ScanItem& item : third) by_name[item.name] = item;
    EXPECT_EQ(found_set(third),
              (std::set<std::string>{"Downloads/old.dmg (D)", "a/big1", "b/c/big2", "b/big3"}));
    const auto old1 = std::find_if(walked.begin(), walked.end(),
                                   [](const ScanItem& i) { return i.name == "big1"; });
    EXPECT_EQ(by_name["big1"].id, old1->id);  // carried over
    const auto old2 = std::find_if(walked.begin(), walked.end(),
                                   [](const ScanItem& i) { return i.name == "big2"; });
    EXPECT_NE(by_name["big2"].id, old2->id);  // found again
}

// An old installer that is also over the threshold stays the Downloads pass's item through every
// way a scan can meet it again: a carried-over walk item from when it was young, old results
// holding both items, repeated and nested scope roots, a root reached through a link.
TEST_F(LargeFilesScan, AFileTheDownloadsPassReportsIsNeverAWalkItemToo) {
    keep_index_ = true;
    const fs::path installer = home_ / "Downloads" / "old.dmg";
    testing::write_file(installer, kThreshold);
    testing::set_age(installer, 10);
    testing::write_file(home_ / "Downloads" / "film.mkv", kThreshold);
    testing::write_file(home_ / "a" / "big", kThreshold);
    testing::age_folders(home_.path());
    const auto young = run();
    EXPECT_EQ(found_set(young),
              (std::set<std::string>{"Downloads/old.dmg", "Downloads/film.mkv", "a/big"}));

    // It ages in an unchanged Downloads: the pass reports it, the old walk item stays behind.
    testing::set_age(installer, 100);
    const auto aged = run(kThreshold, std::nullopt, young);
    EXPECT_EQ(found_set(aged),
              (std::set<std::string>{"Downloads/old.dmg (D)", "Downloads/film.mkv", "a/big"}));
    expect_each_path_once(aged);

    // Results written before one item per path held both.
    std::vector<ScanItem> doubled = aged;
    for (const ScanItem& item : young)
        if (item.name == "old.dmg") doubled.push_back(item);
    EXPECT_EQ(found_set(run(kThreshold, std::nullopt, doubled)), found_set(aged));
    testing::set_mtime(home_ / "Downloads", 1600000000);  // walked again
    testing::set_mtime(home_.path(), 1600000000);
    const auto walked = run(kThreshold, std::nullopt, doubled);
    EXPECT_EQ(found_set(walked), found_set(aged));
    expect_each_path_once(walked);

    // Scopes: the file and its folder as roots, the folder again, the home around them, and
    // the folder through a link.
    fs::create_directory_symlink(home_ / "Downloads", home_ / "dl-link");
    const std::vector<fs::path> scope = {installer, home_ / "Downloads", home_ / "Downloads/",
                                         home_.path(), home_ / "dl-link"};
    const auto scoped = run(kThreshold, scope, walked);
    EXPECT_EQ(found_set(scoped), found_set(aged));
    expect_each_path_once(scoped);
    testing::set_mtime(home_ / "Downloads", 1600000100);
    testing::set_mtime(home_.path(), 1600000100);
    const auto rewalked = run(kThreshold, scope, walked);
    EXPECT_EQ(found_set(rewalked), found_set(aged));
    expect_each_path_once(rewalked);
}

// A folder or file an earlier root dealt with is passed over by a later root that is the same
// one, written otherwise or reached through a link, and nothing the first walk found gone comes
// back from a later root.
TEST_F(LargeFilesScan, NestedAndLinkedScopeRootsLookAtEachFileOnce) {
    keep_index_ = true;
    testing::write_file(home_ / "a" / "big1", kThreshold);
    testing::write_file(home_ / "a" / "big2", kThreshold);
    fs::create_directory_symlink(home_ / "a", home_ / "link-a");
    testing::age_folders(home_.path());
    const std::vector<fs::path> scope = {home_.path(), home_ / "a", home_ / "link-a" / "big1",
                                         home_ / "link-a", home_ / "a" / "."};
    const auto first = run(kThreshold, scope);
    EXPECT_EQ(found_set(first), (std::set<std::string>{"a/big1", "a/big2"}));
    expect_each_path_once(first);
    fs::remove(home_ / "a" / "big2");
    testing::set_mtime(home_ / "a", 1600000000);
    testing::set_mtime(home_.path(), 1600000000);
    EXPECT_EQ(found(run(kThreshold, scope, first)), (std::vector<std::string>{"a/big1"}));
}

TEST_F(LargeFilesScan, DevCacheRecordsNeverHideLargeFiles) {
    keep_index_ = true;
    testing::write_file(home_ / "Projects" / "app" / "package.json");
    testing::write_file(home_ / "Projects" / "app" / "node_modules" / "x", 2 * kMiB);
    testing::write_file(home_ / "Projects" / "app" / "video.mov", kThreshold);
    testing::write_file(home_ / "Movies" / "film.mkv", kThreshold);
    testing::age_folders(home_.path());
    testing::RecordingSink sink;
    const ScanProgressContext progress{sink, "dev_cache", 0, 0};
    const std::vector<std::string> search = {"~"};
    auto dev = dev_cache::scan_dev_cache(home_.path(), search, {}, cancel_, std::nullopt, &index_,
                                         {}, progress);
    ASSERT_TRUE(dev.has_value());
    ASSERT_EQ(dev->size(), 1u);
    ASSERT_TRUE(index_.dir_unchanged(Walk::DevCache, home_.path().native()));
    EXPECT_EQ(found_set(run()),
              (std::set<std::string>{"Projects/app/video.mov", "Movies/film.mkv"}));
}

TEST_F(LargeFilesScan, CancelStopsTheWalkButNotTheDownloadsPass) {
    keep_index_ = true;
    testing::write_file(home_ / "Downloads" / "old.dmg", 200 * kMiB);
    testing::set_age(home_ / "Downloads" / "old.dmg", 100);
    testing::write_file(home_ / "data" / "big", kThreshold);
    cancel_ = true;
    EXPECT_EQ(found(run()), (std::vector<std::string>{"Downloads/old.dmg (D)"}));
    EXPECT_EQ(found(run(kThreshold, std::vector<fs::path>{home_ / "Downloads" / "x"})),
              (std::vector<std::string>{"Downloads/old.dmg (D)"}));
    EXPECT_TRUE(index_.dirs(Walk::LargeFiles).empty());
}

// Whatever moment the cancel comes at, every folder recorded as walked holds exactly the files
// the scan found under it, so a later unchanged scan loses nothing.
TEST_F(LargeFilesScan, CancelMidWalkRecordsOnlyWholeTrees) {
    // Files on disk under each folder of the tree, the home included.
    std::map<std::string, std::size_t> on_disk;
    auto count_under = [](std::map<std::string, std::size_t>& counts, const fs::path& file) {
        for (fs::path dir = file.parent_path(); dir.native().size() > 1; dir = dir.parent_path())
            ++counts[dir.native()];
    };
    for (int g = 0; g < 6; ++g) {
        for (int d = 0; d < 30; ++d) {
            for (int f = 0; f < 3; ++f) {
                const fs::path file = home_ / ("g" + std::to_string(g)) /
                                      ("d" + std::to_string(d)) / ("f" + std::to_string(f));
                testing::write_file(file);
                count_under(on_disk, file);
            }
        }
    }
    const std::size_t total = 6 * 30 * 3;
    for (int delay_us : {0, 300, 1000, 3000, 10000}) {
        walk_index::WalkIndex index;
        std::atomic<bool> cancel{false};
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            cancel = true;
        });
        auto result = scan_large_files(home_.path(), 0, {}, cancel, std::nullopt, &index, {});
        stopper.join();
        ASSERT_TRUE(result.has_value());
        std::map<std::string, std::size_t> found_under;
        for (const ScanItem& item : *result) count_under(found_under, item.path);
        for (const auto& [dir, meta] : index.dirs(Walk::LargeFiles)) {
            const std::string folder(dir);
            EXPECT_EQ(found_under[folder], on_disk[folder])
                << folder << " after " << delay_us << " us";
        }
        if (result->size() < total) {
            EXPECT_FALSE(index.dirs(Walk::LargeFiles).contains(home_.path().native()));
        }
        // The rescan with the same index finds every file.
        std::atomic<bool> go{false};
        auto again = scan_large_files(home_.path(), 0, {}, go, std::nullopt, &index, *result);
        ASSERT_TRUE(again.has_value());
        std::set<std::string> all;
        for (const ScanItem& item : *again) all.insert(item.path);
        EXPECT_EQ(all.size(), total) << delay_us;
    }
}

TEST(LargeFilesHelpers, ReuseOldUnderComparesWholeComponents) {
    std::vector<ScanItem> previous(4);
    previous[0].path = "/h/a/x";
    previous[1].path = "/h/ab/y";
    previous[2].path = "/h/a";
    previous[3].path = "/h/a/b/z";
    auto paths_of = [](const std::vector<ScanItem>& items) {
        std::vector<std::string> out;
        for (const ScanItem& item : items) out.push_back(item.path);
        return out;
    };
    EXPECT_EQ(paths_of(reuse_old_under(previous, "/h/a")),
              (std::vector<std::string>{"/h/a/x", "/h/a", "/h/a/b/z"}));
    EXPECT_EQ(paths_of(reuse_old_under(previous, "/h/a/")),
              paths_of(reuse_old_under(previous, "/h/a")));
    EXPECT_TRUE(reuse_old_under(previous, "/h/a/x/q").empty());
    EXPECT_TRUE(reuse_old_under({}, "/h").empty());
}

TEST(LargeFilesHelpers, MaybePushLargeFileNamesAndMeasuresThroughLinks) {
    testing::TempDir dir;
    testing::write_file(dir / "big", 10);
    fs::create_symlink(dir / "big", dir / "link");
    std::vector<ScanItem> out;
    maybe_push_large_file(dir / "link", 10, out);
    maybe_push_large_file(dir / "big", 11, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size_bytes, 10u);
    EXPECT_EQ(out[0].name, "link");
    // A name that is not valid UTF-8 keeps its text, U+FFFD in place of the bad byte, as its
    // path does.
    testing::write_file(dir / "bad\xff", 3);
    maybe_push_large_file(dir / "bad\xff", 1, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].name, "bad\uFFFD");
    EXPECT_EQ(out[1].path, (dir / "bad").string() + "\uFFFD");
    // A missing file has length 0: reported only with a threshold of 0, without a time.
    maybe_push_large_file(dir / "gone", 1, out);
    maybe_push_large_file(dir / "gone", 0, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].size_bytes, 0u);
    EXPECT_FALSE(out[2].last_modified);
}

}  // namespace
}  // namespace brindle::scanner::large_files
