#pragma once

#include <string>
#include <string_view>

namespace brindle::dev_stores {

// A path's text with each invalid UTF-8 sequence replaced by U+FFFD and every backslash turned
// into "/". The form in which the exclusion and never-touch tests compare paths and the walk index
// keys its directories; only for comparing, never a path handed to the page (that is the entry's
// own path, a backslash kept).
// Takes the raw bytes (`path.native()`, a walker entry's path).
std::string entry_path_string(std::string_view native);

// Whether `entry_path_string` gives the bytes back unchanged: valid UTF-8 without a backslash.
// A path made of such parts joined by "/" is such a path too.
bool entry_path_is_native(std::string_view native);

// The same text as a view: `native` itself when it is valid UTF-8 without a backslash (the
// common case, with no allocation), else `entry_path_string` kept in `storage`. Valid while
// both live.
std::string_view entry_path_view(std::string_view native, std::string& storage);

}  // namespace brindle::dev_stores
