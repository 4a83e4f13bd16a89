#include "change_queue/coalesce.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brindle::change_queue {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> sorted(const PathSet& set) {
    std::vector<std::string> out;
    for (const fs::path& p : set) out.push_back(p.string());
    std::ranges::sort(out);
    return out;
}

TEST(CoalesceInsert, KeepsNoEntryAtOrUnderAnother) {
    struct Case {
        std::vector<std::string> inserts;
        std::vector<std::string> set;
    };
    const std::vector<Case> cases = {
        {{"/a/b/c", "/a/bc", "/a/b"}, {"/a/b", "/a/bc"}},
        {{"/a/b", "/a/b/"}, {"/a/b"}},
        {{"/a/b", "/a//b"}, {"/a/b"}},
        {{"/a/b", "/a/./b"}, {"/a/b"}},
        {{"/a/b", "/a/b/c/d"}, {"/a/b"}},
        {{"/b", "/a/../b"}, {"/a/../b", "/b"}},
        {{"/a/b/", "/a"}, {"/a"}},
        {{"x", "x/y", "/x"}, {"/x", "x"}},
    };
    for (const Case& c : cases) {
        PathSet set;
        for (const std::string& p : c.inserts) coalesce_insert(set, p);
        EXPECT_EQ(sorted(set), c.set) << c.inserts.back();
    }
}

TEST(AncestorRoots, LiftsSiblingsOneLevel) {
    struct Case {
        std::vector<fs::path> paths;
        std::vector<std::string> roots;
    };
    const std::vector<Case> cases = {
        {{"/x/a", "/x/b", "/y/c"}, {"/x", "/y/c"}},
        {{"/x/a/1", "/x/b/2"}, {"/x/a/1", "/x/b/2"}},
        {{"/p/a", "/p/b", "/p"}, {"/p"}},
        {{"/a", "/b"}, {"/"}},
        {{}, {}},
        {{"/", "/a"}, {"/"}},
        // Relative paths of one component have no parent.
        {{"a", "b"}, {"a", "b"}},
        {{"a/x", "a/y"}, {"a"}},
        // A parent inserted for one group takes in another group's parent.
        {{"/x/a", "/x/b", "/x/c/1", "/x/c/2"}, {"/x"}},
        // Spellings of one parent group together.
        {{"/q//a", "/q/./b/"}, {"/q"}},
    };
    for (const Case& c : cases) EXPECT_EQ(sorted(ancestor_roots(c.paths)), c.roots);
}

TEST(PathTouchesRoots, EqualUnderOrAbove) {
    const std::vector<fs::path> roots = {"/u/Downloads/x"};
    EXPECT_TRUE(path_touches_roots("/u/Downloads/x", roots));
    EXPECT_TRUE(path_touches_roots("/u/Downloads/x/y", roots));
    EXPECT_TRUE(path_touches_roots("/u", roots));
    EXPECT_FALSE(path_touches_roots("/u/Downloads/xy", roots));
    EXPECT_FALSE(path_touches_roots("/u/Downloads/y", roots));
    EXPECT_FALSE(path_touches_roots("/u", {}));
}

}  // namespace
}  // namespace brindle::change_queue
