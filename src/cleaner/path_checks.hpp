#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/loop.hpp"

namespace brindle::cleaner {

// Why a path from the interface must not be removed or moved, or none when it may be. Refused:
// a path that is not absolute; one with a "." or ".." component; "/"; the home directory and its
// ancestors; the Trash folder `trash` itself; a path the scanners never touch
// (`scanner::util::is_never_touch_scan_path`). Each test is made on the path's text and again
// with its parent folder resolved by the file system (the last component is not followed: a
// link there is removed, not its target), against the home and the Trash as given and resolved.
// Reads no more than the metadata of the parent folders.
std::optional<std::string> refusal_reason(std::string_view path, const std::filesystem::path& home,
                                          const std::filesystem::path& trash);

// The targets of a deletion request, each checked by `refusal_reason` against the current home
// and its Trash folder; with no home directory every path is refused with "No home directory.".
std::vector<DeleteTarget> checked_targets(std::span<const std::string> paths);

}  // namespace brindle::cleaner
