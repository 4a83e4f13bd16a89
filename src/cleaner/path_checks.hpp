#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/loop.hpp"
#include "platform/fd.hpp"

namespace brindle::cleaner {

// The failure of a path whose folder was swapped or moved after the guard looked at it.
inline constexpr char kPathChangedText[] = "Refused: the path changed while it was being deleted.";

// A path from the interface checked against `home` and its Trash folder `trash`. Refused: a path
// holding a NUL byte; one that is not absolute; one with a "." or ".." component; "/"; the home
// directory and its ancestors; the Trash folder itself; a path the scanners never touch
// (`scanner::util::is_never_touch_scan_path`); one in the system's own folders
// (`platform::is_system_folder_path`) unless it lies in the home. Each test is made on the path's
// text and again with its parent folder resolved by the file system (the last component is not
// followed: a link there is removed, not its target), against the home and the Trash as given and
// resolved. The folder is resolved once and its identity kept (`DeleteTarget::parent`), so that the
// deletion acts in the folder these tests saw. Reads no more than the metadata of the parent
// folders.
DeleteTarget guarded_target(const std::string& path, const std::filesystem::path& home,
                            const std::filesystem::path& trash);

// The refusal of `guarded_target`, or none when the path may be removed or moved.
std::optional<std::string> refusal_reason(std::string_view path, const std::filesystem::path& home,
                                          const std::filesystem::path& trash);

// The targets of a deletion request, each by `guarded_target` against the current home and its
// Trash folder; with no home directory every path is refused with "No home directory.".
std::vector<DeleteTarget> checked_targets(std::span<const std::string> paths);

// Why the folder of a target could not be opened as the guard saw it.
struct ParentLost {
    // A link or another folder is in its place now (`kPathChangedText`).
    bool changed = false;
    // Otherwise the errno (the folder is gone, or was never resolved).
    int error = 0;
    std::string text() const;
};

// Opens the target's folder as the guard resolved it, without following a link on the way, and
// only when it is still the folder the guard saw (by device and inode).
std::expected<platform::Fd, ParentLost> open_seen_parent(const DeleteTarget& target);

}  // namespace brindle::cleaner
