/*
 * Tests the Yarn store: detection of its three cache folders in a fixed order, and how inventory
 * names cached packages in both Berry cache folders and inside the classic cache's layout
 * subfolders. In these tests every entry has the same re-fetch reason. Only the package last
 * touched 100 days ago is Remove and deletable; the rest are Keep.
 */
#include "dev_stores/stores/yarn.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::stores::yarn {
namespace {

namespace fs = std::filesystem;
using models::StoreKind;
using testing::make_dir;
using testing::set_age;
using testing::write_file;

const std::string kRefetch = "Yarn will re-fetch this package on the next install.";

TEST(YarnDetect, ThreeCandidatesInOrder) {
    testing::TempHome home;
    const std::vector<std::string> order = {"Library/Caches/Yarn", ".yarn/berry/cache",
                                            ".yarn/cache"};
    // Folders are created in reverse, so the expected order cannot come from creation order.
    for (auto it = order.rbegin(); it != order.rend(); ++it) make_dir(home / *it);

    std::vector<StoreRoot> expected;
    for (const auto& folder : order)
        expected.push_back(
            {home / folder, "Yarn", "Yarn package cache (classic or Berry).", StoreKind::Yarn});
    EXPECT_EQ(YarnStore().detect(home.path()), expected);
}

// Names come from the path alone: the last component, trailing ".zip"s removed, then the first
// two "-" pieces.
TEST(YarnInventory, BerryCacheEntriesAreNamedFromTheirPaths) {
    struct Case {
        std::string child;
        bool folder;
        std::uint64_t size;
        std::string name;  // empty: no entry
    };
    // 'foo.zip.zip' loses both .zip suffixes. '-leading-dash' splits into an empty first piece and
    // 'leading', giving '-leading'. 'a--b' gives 'a' and an empty piece, hence 'a-'. A 0-byte file
    // gets no entry.
    const std::vector<Case> cases = {
        {"lodash-npm-4.17.21-abc123.zip", false, 900, "Cached lodash-npm"},
        {"foo.zip.zip", false, 800, "Cached foo"},
        {"-leading-dash.zip", false, 700, "Cached -leading"},
        {"a--b.zip", false, 600, "Cached a-"},
        {"unzipped-folder-1.0.0", true, 500, "Cached unzipped-folder"},
        {"empty-npm-1.0.0.zip", false, 0, ""},
    };
    for (const char* root_folder : {".yarn/berry/cache", ".yarn/cache"}) {
        testing::TempHome home;
        const fs::path root = home / root_folder;
        make_dir(root);
        std::vector<std::string> expected;
        for (const Case& c : cases) {
            // Folder cases get one file inside so that they have a size.
            write_file(c.folder ? root / c.child / "package.json" : root / c.child, c.size);
            if (!c.name.empty())
                expected.push_back(c.name + " | Keep | " + kRefetch + " | " +
                                   std::to_string(c.size));
        }
        EXPECT_EQ(testing::entry_lines(testing::shown_entries(YarnStore(), home.path())), expected)
            << root_folder;
    }
}

// Packages inside each layout folder (v6, v4) are listed, not the layout folders themselves. The
// root file loose.txt is ignored and the empty package folder gets no entry, while a plain file
// such as v6/.tmp is listed under its own name. 'npm-left-pad-1.3.0-ghi' keeps its first two
// pieces, 'npm-left'.
TEST(YarnInventory, ClassicCacheListsThePackagesOfEachLayoutFolder) {
    testing::TempHome home;
    const fs::path root = home / "Library/Caches/Yarn";
    write_file(root / "v6/npm-lodash-4.17.21-abc-integrity/node_modules/lodash/index.js", 300);
    // This package is 100 days old, so it alone gets Remove and is deletable.
    set_age(root / "v6/npm-lodash-4.17.21-abc-integrity", 100);
    write_file(root / "v6/npm-react-18.2.0-def-integrity/package.json", 200);
    write_file(root / "v6/.tmp", 5);
    make_dir(root / "v6/npm-empty-1.0.0-x-integrity");
    write_file(root / "v4/npm-left-pad-1.3.0-ghi/package.json", 100);
    write_file(root / "loose.txt", 1000);

    EXPECT_EQ(testing::entry_lines(testing::shown_entries(YarnStore(), home.path())),
              (std::vector<std::string>{
                  "Cached npm-lodash | Remove | " + kRefetch + " | 300 | deletable",
                  "Cached npm-react | Keep | " + kRefetch + " | 200",
                  "Cached npm-left | Keep | " + kRefetch + " | 100",
                  "Cached .tmp | Keep | " + kRefetch + " | 5",
              }));
}

// An empty layout folder yields nothing, not even an entry for v6 itself.
TEST(YarnInventory, ClassicCacheWithOnlyAnEmptySubfolderIsEmpty) {
    testing::TempHome home;
    make_dir(home / "Library/Caches/Yarn/v6");
    EXPECT_TRUE(testing::shown_entries(YarnStore(), home.path()).empty());
}

}  // namespace
}  // namespace brindle::dev_stores::stores::yarn
