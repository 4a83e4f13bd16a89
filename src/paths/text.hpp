#pragma once

#include <string>
#include <string_view>

namespace brindle::paths {

// A path's bytes as text: each invalid UTF-8 sequence becomes U+FFFD, nothing else changes (a
// backslash stays a backslash). The form of package-store items and entries, their stable
// identifiers and the store cache keys.
// Takes the raw bytes (`path.native()`, a walker entry's path).
std::string path_text(std::string_view native);

// Whether `path_text` gives these bytes back unchanged (they are UTF-8), so that the text names
// this path and no other. A finding or entry whose text is not exact is shown, never deletable:
// its U+FFFD could stand for another file's real U+FFFD.
bool text_is_exact(std::string_view native);

// The last component of a path (see `last_component`) as text, invalid UTF-8 replaced; the whole
// path as text when it has no last component (such as "/").
std::string name_text(std::string_view native);

// The last component of a path when it exists and is valid UTF-8, else `fallback`.
std::string name_or(std::string_view native, std::string_view fallback);

// Whether the text `path` equals `base` or continues it with "/", byte for byte: "/a/b/c" is at
// or under "/a/b", "/a/bc" is not. No component rules: "/a/b/c" is not at or under "/a/b/".
bool text_at_or_under(std::string_view path, std::string_view base);

// The path without its trailing separators ("/a/b//" is "/a/b"); "/" and "" stay as they are. A
// trailing separator makes the system follow a link at the path, which removal must not do.
std::string_view without_trailing_separators(std::string_view path);

}  // namespace brindle::paths
