/*
 * Checks that the npm store finds ~/.npm and ~/Library/Caches/npm and lists what they hold. The
 * _cacache download cache is one entry and each non-empty _npx subfolder is its own leftover.
 * Otherwise the root's non-empty subfolders are listed. Each inventory case is built by a callback
 * inside a fresh ~/.npm.
 */
#include "dev_stores/stores/npm.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::stores::npm {
namespace {

namespace fs = std::filesystem;
using models::StoreKind;
using testing::make_dir;
using testing::set_age;
using testing::write_file;

const std::string kDescription = "npm cache and npx package leftovers.";

TEST(NpmDetect, KeepsExistingRootsInOrderLabelledByTheirLastComponent) {
    struct Case {
        std::vector<std::string> folders;
        std::vector<std::pair<std::string, std::string>> roots;  // relative path, label
    };
    // Roots come back with .npm before Library/Caches/npm, whatever order they were created in,
    // labelled npm and npm cache. No folders gives no roots.
    const std::vector<Case> cases = {
        {{"Library/Caches/npm"}, {{"Library/Caches/npm", "npm cache"}}},
        {{".npm"}, {{".npm", "npm"}}},
        {{"Library/Caches/npm", ".npm"}, {{".npm", "npm"}, {"Library/Caches/npm", "npm cache"}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        testing::TempHome home;
        for (const auto& folder : c.folders) make_dir(home / folder);
        std::vector<StoreRoot> expected;
        for (const auto& [path, label] : c.roots)
            expected.push_back({home / path, label, kDescription, StoreKind::Npm});
        EXPECT_EQ(NpmStore().detect(home.path()), expected) << c.folders.size() << " folders";
    }
}

TEST(NpmDetect, DanglingLinkIsNoRoot) {
    testing::TempHome home;
    // The link points at a path that does not exist, so .npm must not count as a root.
    fs::create_symlink(home / "gone", home / ".npm");
    EXPECT_TRUE(NpmStore().detect(home.path()).empty());
}

TEST(NpmInventory, DownloadCacheNpxLeftoversAndFallback) {
    const std::string cacache = "Re-downloaded automatically on the next npm install.";
    const std::string npx = "One-off npx cache. Safe if you no longer run that package.";
    struct Case {
        std::string title;
        std::function<void(const fs::path&)> build;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"an empty download cache stays, empty npx folders go, other folders are not listed",
         [](const fs::path& root) {
             // _cacache is empty and one day old, yet it is still listed at size 0 as Keep,
             // without the deletable mark. The npx leftovers aged 120 and 40 days become Remove
             // and Review. The empty leftover and _logs are not listed.
             make_dir(root / "_cacache");
             set_age(root / "_cacache", 1);
             write_file(root / "_npx/1a2b/package.json", 300);
             set_age(root / "_npx/1a2b", 120);
             write_file(root / "_npx/3c4d/package.json", 200);
             set_age(root / "_npx/3c4d", 40);
             make_dir(root / "_npx/empty");
             write_file(root / "_logs/debug.log", 999);
         },
         {
             "npx leftover (1a2b) | Remove | " + npx + " | 300 | deletable",
             "npx leftover (3c4d) | Review | " + npx + " | 200 | deletable",
             "Package download cache | Keep | " + cacache + " | 0",
         }},
        {"npx folders all empty: the root's non-empty subfolders, _npx keeping its age reason",
         [](const fs::path& root) {
             // _npx holds only an empty subfolder and a lock file, so no leftover is found. The
             // fallback then lists _npx at the lock file's 10 bytes and _logs at 35 days, and
             // skips the empty folder and the loose file.
             make_dir(root / "_npx/1a2b");
             write_file(root / "_npx/.lock", 10);
             set_age(root / "_npx", 100);
             write_file(root / "_logs/debug.log", 50);
             set_age(root / "_logs", 35);
             make_dir(root / "empty");
             write_file(root / "loose-file", 70);
         },
         {
             "_npx | Remove | Unused for 100 days | 10 | deletable",
             "_logs | Review | Last touched 35 days ago | 50 | deletable",
         }},
        {"nothing inside", [](const fs::path&) {}, {}},
    };
    for (const Case& c : cases) {
        testing::TempHome home;
        make_dir(home / ".npm");
        c.build(home / ".npm");
        EXPECT_EQ(testing::entry_lines(testing::shown_entries(NpmStore(), home.path())), c.shown)
            << c.title;
    }
}

TEST(NpmInventory, BothRootsInDetectionOrder) {
    testing::TempHome home;
    // Writing the files creates both roots. The .npm root gives the download cache and the Library
    // root gives the npx leftover, and both are fresh, so both are Keep.
    write_file(home / "Library/Caches/npm/_npx/9f/package.json", 30);
    write_file(home / ".npm/_cacache/index-v5/aa", 40);
    EXPECT_EQ(testing::entry_names(testing::shown_entries(NpmStore(), home.path())),
              (std::vector<std::string>{"Package download cache", "npx leftover (9f)"}));
}

}  // namespace
}  // namespace brindle::dev_stores::stores::npm
