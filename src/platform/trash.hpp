#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.hpp"

namespace brindle::platform {

// Test seams of `move_to_trash`.
struct TrashHooks {
    // Called after the name is reserved in `info/` and before the item is moved into `files/`.
    std::function<void()> between_steps;
};

// An entry to move to the Trash: `name` in the open folder `parent_fd`.
struct TrashItem {
    int parent_fd = -1;
    // One component.
    std::string name;
    // The item's absolute path, recorded in the user's Trash.
    std::string path;
    // The folder `parent_fd` is, resolved by the file system: a volume's trash records the path
    // relative to the volume's top.
    std::filesystem::path real_parent;
};

// Where a moved entry landed: `name` in the open `files/` folder of the Trash that took it.
struct TrashedEntry {
    Fd files;
    std::string name;
};

// What a Trash refused for its way leading elsewhere than the Trash scan reached says.
inline constexpr std::string_view kTrashElsewhereText =
    "the Trash folder no longer leads to the folder its scan reached";

// What a Trash refused for its way, a link followed, leading to nothing there says, and one whose
// links lead round in a loop.
inline constexpr std::string_view kTrashNowhereText = "the Trash folder leads nowhere";
inline constexpr std::string_view kTrashLoopText = "the Trash folder's links lead round in a loop";

// Moves the entry into a freedesktop.org Trash, renaming it from its open folder, so a folder
// above it swapped for a link meanwhile cannot send another entry there, and gives where it
// landed. The Trash is chosen by the volume of the item's folder first, so that nothing is
// written on another: the user's Trash folder for `home` (`user_trash_dir`, resolved once as the
// Trash scan reached it, from the home, or from "/" for one outside the home: a link there or on
// the way to it followed only where it leads to `trash_reached`, the folder the last Trash scan
// reached through a link, as `open_place` follows it) when it is, or would be made, on that
// mount; else, or when a rename there still crosses mounts (EXDEV), that volume's trash:
// `$topdir/.Trash/$uid` when `$topdir/.Trash` is a real directory with the sticky bit, else
// `$topdir/.Trash-$uid`, either one a folder of this user's on that volume's own mount; never one
// at the top of the system's own volume ("/"). A mount point is refused (EBUSY, the system's own
// answer to moving one) before anything is made. The name is reserved by creating
// `info/NAME.trashinfo` exclusively (`Path=` the percent-encoded path with single separators,
// absolute for the user's Trash and relative to `$topdir` on a volume; `DeletionDate=` local time),
// then the item is renamed into `files/NAME` without replacing anything; a failed rename removes
// the info file again. A taken name gets ".2", ".3", ...; a name too long for its info file is
// shortened, at a character boundary when it is valid UTF-8, never to nothing. Trash folders are
// made with mode 0700; a volume's trash folder, and the `files` or `info` of any Trash, that is a
// symbolic link is refused. Nothing is ever copied, and nothing is deleted for good. With no usable
// trash on the item's volume the error reads "cannot move to the Trash: no Trash on the volume of
// TOP: " and why, ending in the os error: "cannot make T: description (os error N)", "T is not a
// folder (os error 20)", "T is a symbolic link (os error 40)", "T belongs to another user (os error
// 13)", "T is on a volume of its own (os error 18)" (T the trash folder or its `files`), or "a
// Trash is never made at the top of the system's volume (os error 18)"; another failure in that
// trash reads "cannot move to the Trash: T: description (os error N)". Other errors read
// "description (os error N)" or name the refused folder of the user's Trash. A way to the user's
// Trash that is not followed refuses every move before anything is made: "Refused: the Trash
// folder is a symbolic link" for a link at the Trash folder itself, "Refused: the Trash folder
// goes through a symbolic link: " and the link's path for one above it (with no `trash_reached`,
// no link is followed), "Refused: " `kTrashElsewhereText` for a way that leads to another
// folder than `trash_reached`, and "Refused: " `kTrashNowhereText` or `kTrashLoopText` for one
// that leads nowhere.
std::expected<TrashedEntry, std::string> move_to_trash(
    const TrashItem& item, const std::filesystem::path& home,
    std::optional<PlaceIdentity> trash_reached = std::nullopt, const TrashHooks& hooks = {});

// `move_to_trash` of an absolute path: its folder is resolved and opened (no link followed once
// resolved), and the path recorded as given.
std::expected<TrashedEntry, std::string> move_to_trash(
    const std::filesystem::path& path, const std::filesystem::path& home,
    std::optional<PlaceIdentity> trash_reached = std::nullopt, const TrashHooks& hooks = {});

// The percent-encoded form of a path for a `Path=` line: bytes other than letters, digits,
// "-", ".", "_", "~" and "/" become "%XX".
std::string trash_info_path_text(std::string_view path);

// How long an info file with no file is taken for a move under way.
inline constexpr std::int64_t kReservationSeconds = 60;

// A Trash folder opened for emptying: the folder, its `files/` and its `info/`, each opened once
// without following a link and held, so that everything is listed and removed relative to them
// and a folder swapped for a link meanwhile leads nowhere.
class OpenTrash {
  public:
    // Opens the user's Trash folder `trash` of `home`, resolved once as the Trash scan reached it
    // (a link there or on the way to it, as for `move_to_trash`, followed only where it leads to
    // `reached`); a missing `files/` or `info/` holds nothing. The error is the system's text for
    // the one that cannot be opened ("Too many levels of symbolic links" for a `files/` or
    // `info/` that is a link, or for a link on the way to the Trash with no `reached`; "Not a
    // directory"), or `kTrashElsewhereText` for a way that leads to another folder than
    // `reached` (`kTrashNowhereText`, `kTrashLoopText` for one that leads nowhere).
    static std::expected<OpenTrash, std::string> open(const std::filesystem::path& trash,
                                                      const std::filesystem::path& home,
                                                      std::optional<PlaceIdentity> reached);

    // The names in `files/` in listing order (raw bytes). The error is the system's text when
    // `files/` cannot be listed.
    std::expected<std::vector<std::string>, std::string> entry_names() const;

    // `files/`, for acting on its entries; -1 when there is none.
    int files_fd() const { return files_.get(); }

    // Removes `info/NAME.trashinfo` of the entry `files/NAME`, when there is one.
    void remove_info(std::string_view name) const;

    // Removes what has no partner, so that file managers show no ghost entries: the files of
    // `info/` that are not "NAME.trashinfo" of an entry `files/NAME`, and everything in
    // `expunged/` (not followed when it is a link). A file of `info/` modified less than
    // `kReservationSeconds` from `now` (Unix seconds, as the file system stamps) is left: it may
    // be the reservation of a move under way, whose file is still to come. Failures are skipped.
    void remove_leftovers(std::int64_t now) const;

  private:
    Fd trash_;
    Fd files_;
    Fd info_;
};

}  // namespace brindle::platform
