#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::paths {

// The components of a path text, split on "/": a leading "/" becomes the single component "/",
// empty components (repeated or trailing separators) and "." components are dropped, ".." is
// kept as it is (never resolved). The views point into `path`. Every component-by-component
// test in the system goes through this splitter.
std::vector<std::string_view> components(std::string_view path);

// The components of a path by the rule of `components`, one at a time and without allocating,
// for tests that compare many paths. The views point into the path.
class ComponentCursor {
  public:
    explicit ComponentCursor(std::string_view path);

    // The next component; none after the last.
    std::optional<std::string_view> next();

  private:
    std::string_view path_;
    std::size_t pos_ = 0;
    bool root_pending_;
};

// Whether `path` equals `root` or lies under it, judged component by component: "/a/bc" is not
// under "/a/b", "/a/b/" and "/a/./b" equal "/a/b", and a relative path is never under an
// absolute one. Allocates nothing.
bool is_within(std::string_view path, std::string_view root);

// The last component of `path` by `components`, none when it has none besides "/" (such as "/"
// or the empty text).
std::optional<std::string_view> last_component(std::string_view path);

// The path written from its components by `components`, with single separators: "/a/b" for
// "/a//b/" and "/a/./b", "/" for "//"; ".." stays.
std::string with_single_separators(std::string_view path);

// The path made of all components of `path` but the last, written with single separators ("/"
// for "/a", "/a/b" for "/a//b/c/"); none when that leaves nothing: "/", the empty text and a
// relative path of one component have no parent.
std::optional<std::string> parent(std::string_view path);

}  // namespace brindle::paths
