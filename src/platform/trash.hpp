#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::platform {

// Test seams of `move_to_trash`.
struct TrashHooks {
    // Called after the name is reserved in `info/` and before the item is moved into `files/`.
    std::function<void()> between_steps;
};

// Moves `path` into a freedesktop.org Trash. First the user's Trash folder for `home`
// (`user_trash_dir`); for an item on another file system (EXDEV) that volume's trash:
// `$topdir/.Trash/$uid` when `$topdir/.Trash` is a real directory with the sticky bit, else
// `$topdir/.Trash-$uid`. The name is reserved by creating `info/NAME.trashinfo` exclusively
// (`Path=` the percent-encoded path, absolute for the user's Trash and relative to `$topdir` on
// a volume; `DeletionDate=` local time), then the item is renamed into `files/NAME` without
// replacing anything; a failed rename removes the info file again. A taken name gets ".2",
// ".3", ...; a name too long for its info file is shortened. Trash folders are made with mode
// 0700; a Trash folder, `files` or `info` that is a symbolic link is refused. Nothing is ever
// copied, and nothing is deleted for good: with no usable trash the error is the system's text
// for EXDEV. Errors read "description (os error N)" or name the refused folder.
// Requires: `path` is absolute.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path,
                                               const std::filesystem::path& home,
                                               const TrashHooks& hooks = {});

// The entries of the Trash folder's `files/` in listing order, as full paths (raw bytes). The
// Trash folder and `files/` are opened without following a link; a missing `files/` has no
// entries. The error is the system's text for the Trash folder or `files/` that cannot be
// opened or listed ("Too many levels of symbolic links", "Not a directory").
std::expected<std::vector<std::filesystem::path>, std::string> trash_entries(
    const std::filesystem::path& trash);

// Removes `info/NAME.trashinfo` of the Trash entry `files/NAME`, when there is one.
void remove_trash_info(const std::filesystem::path& trash, std::string_view name);

// The percent-encoded form of a path for a `Path=` line: bytes other than letters, digits,
// "-", ".", "_", "~" and "/" become "%XX".
std::string trash_info_path_text(std::string_view path);

// Removes what has no partner in the Trash folder, so that file managers show no ghost
// entries: the files of `info/` that are not "NAME.trashinfo" of an entry `files/NAME`, and
// everything in `expunged/`. Failures are skipped.
void remove_trash_leftovers(const std::filesystem::path& trash);

}  // namespace brindle::platform
