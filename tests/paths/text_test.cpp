/*
 * Checks the text forms of native paths, the last-name helpers, a separator-aware prefix test and
 * trailing-separator trimming.
 */
#include "paths/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dev_stores/entry_path.hpp"

namespace brindle::paths {
namespace {

TEST(PathText, FormsKeepOrTurnBackslashes) {
    struct Case {
        std::string native, text, entry;
    };
    // The display form keeps backslashes while the entry form turns them into slashes. Both put
    // the same bytes in place of the invalid 0xFF byte, and both keep a trailing slash.
    const std::vector<Case> cases = {
        {"/a/b", "/a/b", "/a/b"},
        {"/a\\b/c\\", "/a\\b/c\\", "/a/b/c/"},
        {"/bad\xff/x", "/bad\xEF\xBF\xBD/x", "/bad\xEF\xBF\xBD/x"},
        {"/trail/", "/trail/", "/trail/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_text(c.native), c.text) << c.native;
        EXPECT_EQ(dev_stores::entry_path_string(c.native), c.entry) << c.native;
    }
}

TEST(PathText, NamesFallBack) {
    // name_text takes the last non-empty component with invalid bytes replaced, and gives "/" for
    // the root. name_or instead returns the fallback when the name would need replacing or there
    // is none.
    EXPECT_EQ(name_text("/a/node_modules/"), "node_modules");
    EXPECT_EQ(name_text("/a/b\xff"), "b\xEF\xBF\xBD");
    EXPECT_EQ(name_text("/"), "/");
    EXPECT_EQ(name_or("/a/pkg", "item"), "pkg");
    EXPECT_EQ(name_or("/a/b\xff", "item"), "item");
    EXPECT_EQ(name_or("/", "backup"), "backup");
}

TEST(PathText, AtOrUnderComparesTextUpToASeparator) {
    struct Case {
        std::string_view path, base;
        bool expected;
    };
    // The base must be a text prefix that ends at a separator in the path or at its end. With base
    // "/a/b/", the path "/a/b/c" fails because 'c' follows the prefix. An empty base takes
    // "/anything" but not "rel".
    const std::vector<Case> cases = {
        {"/a/b", "/a/b", true},  {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false},
        {"/a", "/a/b", false},   {"/a/b/", "/a/b/", true}, {"/a/b/c", "/a/b/", false},
        {"/anything", "", true}, {"rel", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_at_or_under(c.path, c.base), c.expected) << c.path << " / " << c.base;
}

TEST(PathText, WithoutTrailingSeparators) {
    EXPECT_EQ(without_trailing_separators("/a/b//"), "/a/b");
    EXPECT_EQ(without_trailing_separators("/a/b"), "/a/b");
    // A path made only of separators trims to a single "/" rather than to empty.
    EXPECT_EQ(without_trailing_separators("//"), "/");
    EXPECT_EQ(without_trailing_separators(""), "");
}

}  // namespace
}  // namespace brindle::paths
