/*
 * Tests the scan summary. normalized_item_path turns backslashes into slashes and drops trailing
 * slashes, with no other cleanup. summarize_items counts every item per category, but the overall
 * byte total counts a path only once even when it repeats or lies under an earlier item. The last
 * test fixes the row order it expects.
 */
#include "scanner/summary.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace brindle::scanner {
namespace {

using models::Category;

// Builds an item with only category, path and size set; every other field keeps its default.
models::ScanItem item(Category category, std::string path, std::uint64_t size) {
    models::ScanItem out;
    out.category = category;
    out.path = std::move(path);
    out.size_bytes = size;
    return out;
}

TEST(NormalizedItemPath, TurnsBackslashesAndDropsTrailingSlashesOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b", "/a/b"},
        {"/a/b/", "/a/b"},
        {"/a/b//", "/a/b"},
        {"/", ""},
        {"", ""},
        {"C:\\x\\y\\", "C:/x/y"},
        {"/a//b/./../c", "/a//b/./../c"},
        {"/Case/Kept", "/Case/Kept"},
    };
    // "/" becomes "" because its only slash is trailing, while ".", ".." and doubled inner slashes
    // stay as written.
    for (const auto& [in, out] : cases) EXPECT_EQ(normalized_item_path(in), out) << in;
}

TEST(SummarizeItems, CountsNestedAndRepeatedPathsOnceInTotalBytes) {
    struct Case {
        const char* name;
        std::vector<models::ScanItem> items;
        std::uint64_t total_bytes;
    };
    // total_bytes skips an item equal to or under one already counted, whichever comes first:
    // "/x/y" (5) and "/x" (10) give 10 in either order, and "/p/" after "/p" keeps the first's 4
    // even across categories.
    const std::vector<Case> cases = {
        {"nested and trailing slash",
         {item(Category::Dotfiles, "/x", 10), item(Category::Dotfiles, "/x/y", 5),
          item(Category::Dotfiles, "/z/", 7)},
         17},
        {"inner item listed first",
         {item(Category::Trash, "/x/y", 5), item(Category::Trash, "/x", 10)},
         10},
        {"same path twice, first counts",
         {item(Category::Trash, "/p", 4), item(Category::Downloads, "/p/", 9)},
         4},
        {"sibling with a longer name is not inside",
         {item(Category::Trash, "/a/b", 1), item(Category::Trash, "/a/bc", 2)},
         3},
        {"backslashes compare as slashes",
         {item(Category::Trash, "/a/b", 1), item(Category::Trash, "/a\\b\\c", 2)},
         1},
        {"the root holds every absolute path",
         {item(Category::Trash, "/", 100), item(Category::Trash, "/a", 2)},
         100},
        {"no items", {}, 0},
    };
    for (const auto& c : cases) {
        auto summary = summarize_items(c.items);
        EXPECT_EQ(summary.total_bytes, c.total_bytes) << c.name;
        // total_items still counts every item, nested or repeated.
        EXPECT_EQ(summary.total_items, c.items.size()) << c.name;
    }
}

TEST(SummarizeItems, RowsInScanOrderWithPlainSums) {
    const std::vector<models::ScanItem> items = {
        item(Category::Trash, "/t", 1),
        item(Category::DevCache, "/p/node_modules", 5),
        item(Category::DevCache, "/p/node_modules/x", 2),
        item(Category::DevStores, "/s", 3),
        item(Category::Trash, "/t", 1),
    };
    auto summary = summarize_items(items);
    // Category sums are plain: DevCache is 5+2=7 and Trash 1+1=2 despite overlap, while the
    // overall total is 9 = 1+5+3.
    EXPECT_EQ(summary.categories, (std::vector<models::CategorySummary>{
                                      {Category::DevStores, 1, 3},
                                      {Category::DevCache, 2, 7},
                                      {Category::Trash, 2, 2},
                                  }));
    EXPECT_EQ(summary.total_items, 5u);
    EXPECT_EQ(summary.total_bytes, 9u);
}

}  // namespace
}  // namespace brindle::scanner
