#pragma once

#include <cstdint>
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

// The start of the failure of a path that goes through a symbolic link below its root; the
// link's path follows.
inline constexpr std::string_view kThroughLinkText =
    "Refused: the path goes through a symbolic link: ";

// The name of the folder in the home that keeps its place when its item is deleted.
inline constexpr char kDownloadsFolderName[] = "Downloads";

// The start of the failure of a path reached through a place a scanner opens by name that now
// leads to another folder than the last scan of the place reached through a link; the place's
// path follows.
inline constexpr std::string_view kPlaceElsewhereText =
    "Refused: the place no longer leads to the folder its scan reached: ";

// The start of the failure of a path reached through such a place whose way, its links
// followed, leads to nothing there (a link to a disk that is unplugged), and of one whose links
// lead round in a loop; the place's path follows.
inline constexpr std::string_view kPlaceNowhereText = "Refused: the place leads nowhere: ";
inline constexpr std::string_view kPlaceLoopText =
    "Refused: the place's links lead round in a loop: ";

// A path from the interface checked against `home` and its Trash folder `trash`. Refused: a path
// holding a NUL byte; one that is not absolute; one with a "." or ".." component; "/"; the home
// directory and its ancestors; the Trash folder itself; a path the scanners never touch
// (`scanner::util::is_never_touch_scan_path`); one in the system's own folders
// (`platform::is_system_folder_path`) unless it lies in the home. Each test is made on the path's
// text and again with its folders resolved by the file system (the last component is not
// followed: a link there is removed, not its target), against the home and the Trash as given and
// resolved.
//
// The path is reached from its root: `root` when the path lies below it (the search path an item
// was found under, or the place a scanner opens by name that holds it: a package store's folder,
// the Downloads folder), else the home when it does, else "/". The root is resolved by the file
// system once, as the scans resolve where they start; from there every folder down to the path's
// own is opened without following a link (`platform::open_directory_below`), and the identities
// of the root and of that folder are kept (`DeleteTarget::parent`), so that the deletion acts in
// the folders these tests saw. A folder on the way that is a symbolic link refuses the path with
// `kThroughLinkText` and the link's path. The home's Downloads folder is marked `contents_only`.
// Reads no more than the metadata of the folders.
//
// A root below the home is such a place. A symbolic link there, or on the way to it from the
// home, is followed only where the last scan of the place reached a folder through a link and
// the place, every link of its way followed, still leads to that very folder by its identity
// (`places::reached`, `platform::open_place`: the file system's own identifier, the inode and
// what tells a new inode from an old one); one that leads to another refuses the path with
// `kPlaceElsewhereText` and the place, one that leads nowhere with `kPlaceNowhereText` or
// `kPlaceLoopText`, and where no such scan is recorded a link on the way refuses it with
// `kThroughLinkText` and the link; nothing is touched. A path that is such a place itself is
// reached so too, and judged where it leads: when its own entry is a link (or a chain of links)
// to that folder, what the folder holds is what the deletion empties (`through_own_link`,
// `contents_only`), the link and the folder staying; its own link that leads nowhere refuses it
// (`kPlaceNowhereText`, `kPlaceLoopText`), the link staying, also where no scan reached it.
DeleteTarget guarded_target(const std::string& path, const std::filesystem::path& home,
                            const std::filesystem::path& trash,
                            const std::filesystem::path& root = {});

// The refusal of `guarded_target`, or none when the path may be removed or moved.
std::optional<std::string> refusal_reason(std::string_view path, const std::filesystem::path& home,
                                          const std::filesystem::path& trash);

// The targets of a deletion request, each by `guarded_target` against the current home and its
// Trash folder, with the root of the same index in `roots` (none, or an empty one: the home or
// "/"), and for a folder emptied in place (`contents_only`) the time its measuring began of the
// same index in `measured_at` (`DeleteTarget::measured_at`); with no home directory every path is
// refused with "No home directory.".
std::vector<DeleteTarget> checked_targets(
    std::span<const std::string> paths, std::span<const std::string> roots = {},
    std::span<const std::optional<std::int64_t>> measured_at = {});

// The start of the failure of a folder emptied in place (`contents_only`) that kept entries new
// or changed since it was measured (`DeleteTarget::measured_at`): the first such entry's path
// follows, then `kKeptReason`. What else went counts.
inline constexpr std::string_view kKeptText = "kept ";
inline constexpr std::string_view kKeptReason = ": new or changed since the scan";

// Why the folder of a target could not be opened as the guard saw it.
struct ParentLost {
    // Another folder is in its place now, or a link in the root's (`kPathChangedText`).
    bool changed = false;
    // A folder on the way is a symbolic link now: its path (`kThroughLinkText`).
    std::optional<std::string> link;
    // Otherwise the errno (the folder is gone, or was never reached).
    int error = 0;
    std::string text() const;
};

// Opens the target's folder as the guard reached it, from its root without following a link on
// the way, and only when the root and the folder are still those the guard saw (by device and
// inode).
std::expected<platform::Fd, ParentLost> open_seen_parent(const DeleteTarget& target);

// Opens the target itself as a folder (the Downloads folder, to act on what it holds): its
// folder by `open_seen_parent`, then the entry without following a link; through its own link
// (`through_own_link`), the folder that link named, checked by identity.
std::expected<platform::Fd, ParentLost> open_seen_folder(const DeleteTarget& target);

// Whether the target's entry is there, in its folder as the guard saw it (a link counts as
// itself).
bool target_exists(const DeleteTarget& target);

}  // namespace brindle::cleaner
