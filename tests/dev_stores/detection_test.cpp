#include "dev_stores/detection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dev_stores/ids.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores {
namespace {

namespace fs = std::filesystem;
using models::ScanItem;
using testing::make_dir;
using testing::write_file;

// Two pnpm folders with data and one empty one.
struct PnpmHome {
    testing::TempHome home;
    PnpmHome() {
        write_file(home / "Library/pnpm/store/v10/a", 100);
        write_file(home / ".cache/pnpm/dlx/b", 20);
        make_dir(home / ".pnpm-store");
        testing::set_mtime(home / "Library/pnpm", 1'700'000'000);
    }
};

std::vector<std::string> paths_of(const std::vector<ScanItem>& items) {
    std::vector<std::string> out;
    for (const ScanItem& item : items) out.push_back(item.path);
    return out;
}

TEST(ScanRoots, NoStoreFolderGivesNoItems) {
    testing::TempHome home;
    auto items = scan_roots(home.path(), {}, std::nullopt);
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(items->empty());
    EXPECT_TRUE(known_store_exclude_strings(home.path()).empty());
}

TEST(ScanRoots, OneReviewItemPerNonEmptyFolderInDetectOrder) {
    PnpmHome fixture;
    const fs::path home = fixture.home.path();
    auto items = scan_roots(home, {}, std::nullopt);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(paths_of(*items), (std::vector<std::string>{(home / "Library/pnpm").string(),
                                                          (home / ".cache/pnpm").string()}));
    ScanItem expected;
    expected.id = ids::stable_id(models::StoreKind::Pnpm, (home / "Library/pnpm").string());
    expected.category = models::Category::DevStores;
    expected.name = "pnpm";
    expected.path = (home / "Library/pnpm").string();
    expected.size_bytes = 100;
    expected.last_modified = 1'700'000'000;
    expected.verdict = models::Verdict::Review;
    expected.description = "pnpm store, global packages, and managed Node versions.";
    expected.is_deletable = true;
    expected.store_kind = models::StoreKind::Pnpm;
    expected.has_children = true;
    EXPECT_EQ((*items)[0], expected);
    EXPECT_EQ((*items)[1].size_bytes, 20u);

    auto again = scan_roots(home, {}, std::nullopt);
    EXPECT_EQ(again->at(0).id, expected.id);
}

// No two stores' candidate folders share a path text, so a folder reaches two stores only through
// a link; de-duplication goes by path text, so each store then keeps its own item.
TEST(ScanRoots, LinkedRootsAreFollowedAndKeptUnderEachPath) {
    testing::TempHome home;
    write_file(home / "Library/pnpm/store/v10/a", 100);
    make_dir(home / ".cache");
    fs::create_symlink(home / "Library/pnpm", home / ".cache/pip");
    write_file(home / "elsewhere/b", 10);
    testing::set_mtime(home / "elsewhere", -5 * 86'400);
    fs::create_symlink(home / "elsewhere", home / ".pnpm-store");

    auto items = scan_roots(home.path(), {}, std::nullopt);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(paths_of(*items), (std::vector<std::string>{(home / "Library/pnpm").string(),
                                                          (home / ".pnpm-store").string(),
                                                          (home / ".cache/pip").string()}));
    EXPECT_EQ((*items)[1].size_bytes, 10u);
    EXPECT_EQ((*items)[1].last_modified, 0);
    EXPECT_EQ((*items)[2].store_kind, models::StoreKind::Pip);
    EXPECT_EQ((*items)[2].size_bytes, 100u);
    EXPECT_EQ((*items)[2].id, ids::stable_id(models::StoreKind::Pip, (*items)[2].path));
}

TEST(KnownStoreExcludeStrings, ListsEmptyFoldersToo) {
    PnpmHome fixture;
    const fs::path home = fixture.home.path();
    EXPECT_EQ(
        known_store_exclude_strings(home),
        (std::vector<std::string>{(home / "Library/pnpm").string(), (home / ".pnpm-store").string(),
                                  (home / ".cache/pnpm").string()}));
}

TEST(ScanRoots, ExcludesApplyThroughLinksAndToParents) {
    PnpmHome fixture;
    const fs::path home = fixture.home.path();
    fs::create_symlink(home / "Library/pnpm", home / "pnpm-link");
    const std::vector<std::string> by_link = {(home / "pnpm-link").string()};
    EXPECT_EQ(paths_of(*scan_roots(home, by_link, std::nullopt)),
              std::vector<std::string>{(home / ".cache/pnpm").string()});
    const std::vector<std::string> by_parent = {"~/.cache"};
    EXPECT_EQ(paths_of(*scan_roots(home, by_parent, std::nullopt)),
              std::vector<std::string>{(home / "Library/pnpm").string()});
}

TEST(ScanRoots, NeverTouchedPathsGiveNoItems) {
    testing::TempDir dir;
    const fs::path home = dir / ".ssh/home";
    write_file(home / "Library/pnpm/store/v10/a", 100);
    EXPECT_TRUE(scan_roots(home, {}, std::nullopt)->empty());
}

TEST(ScanRoots, ScopeKeepsRootsItTouches) {
    PnpmHome fixture;
    const fs::path home = fixture.home.path();
    const std::string library = (home / "Library/pnpm").string();
    const std::string cache = (home / ".cache/pnpm").string();
    struct Case {
        std::vector<fs::path> scope;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{home / "Library/pnpm/store/v10"}, {library}},
        {{home / ".cache/pnpm"}, {cache}},
        {{home}, {library, cache}},
        {{home / "Projects"}, {}},
        {{home / "Library/pnpmx", home / "Projects"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        auto items = scan_roots(home, {}, std::span<const fs::path>(c.scope));
        EXPECT_EQ(paths_of(*items), c.expected)
            << (c.scope.empty() ? "(empty)" : c.scope[0].string());
    }
}

}  // namespace
}  // namespace brindle::dev_stores
