/*
 * Checks the path component splitter and the helpers built on it against tables of inputs and
 * expected results. Each row prints its input on failure, so a mismatch points at the row.
 */
#include "paths/components.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindle::paths {
namespace {

TEST(Components, DropsEmptyAndDotComponentsKeepsDotDot) {
    struct Case {
        std::string path;
        std::vector<std::string_view> parts;
    };
    // A leading separator survives as its own "/" component, while runs of separators, trailing
    // ones and "." vanish. ".." is kept unresolved, and a backslash is part of a name rather than
    // a separator.
    const std::vector<Case> cases = {
        {"/a/b", {"/", "a", "b"}},
        {"/a/b/", {"/", "a", "b"}},
        {"//a//./b/.", {"/", "a", "b"}},
        {"a/../b", {"a", "..", "b"}},
        {"/", {"/"}},
        {"", {}},
        {"./x", {"x"}},
        {"/a\\b", {"/", "a\\b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(components(c.path), c.parts) << c.path;
}

TEST(Components, WithinComparesWholeComponents) {
    struct Case {
        std::string path, root;
        bool within;
    };
    // Containment compares whole components after that splitting, so "/a/bc" is not under "/a/b".
    // "/a/b/../c" counts as under "/a/b" because ".." is not resolved, and the relative "a/b" is
    // not under "/a".
    const std::vector<Case> cases = {
        {"/a/b", "/a", true},    {"/a", "/a/b", false},     {"/a/bc", "/a/b", false},
        {"/a/b/", "/a/b", true}, {"/a/./b", "/a/b/", true}, {"/a/b/../c", "/a/b", true},
        {"a/b", "/a", false},    {"/x", "/", true},         {"/a", "/a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_within(c.path, c.root), c.within) << c.path << " in " << c.root;
}

TEST(Components, LastComponent) {
    EXPECT_EQ(last_component("/a/b/"), "b");
    EXPECT_EQ(last_component("b"), "b");
    EXPECT_EQ(last_component("/"), std::nullopt);
    EXPECT_EQ(last_component(""), std::nullopt);
}

TEST(Components, ParentDropsTheLastComponent) {
    struct Case {
        std::string path;
        std::optional<std::string> parent;
    };
    // The parent is the kept components minus the last, rejoined with single separators:
    // "/a//b/c/" gives "/a/b". With nothing above the last component, as for "a", "/", "" or "//",
    // there is no parent.
    const std::vector<Case> cases = {
        {"/a/b", "/a"},     {"/a//b/c/", "/a/b"}, {"/a", "/"},  {"/", std::nullopt},
        {"", std::nullopt}, {"a", std::nullopt},  {"a/b", "a"}, {"/a/../b", "/a/.."},
        {"./a/./b", "a"},   {"//", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parent(c.path), c.parent) << c.path;
}

TEST(Components, WithSingleSeparators) {
    // Runs of separators collapse and "." components go, but ".." stays and a lone root stays "/".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/h//d1", "/h/d1"}, {"//a///b//", "/a/b"},  {"/", "/"}, {"//", "/"}, {"a//b", "a/b"},
        {"/a/./b", "/a/b"},  {"/a/../b", "/a/../b"}, {"", ""},
    };
    for (const auto& [path, single] : cases)
        EXPECT_EQ(with_single_separators(path), single) << path;
}

}  // namespace
}  // namespace brindle::paths
