#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/folder_identity.hpp"

namespace brindle::platform {

// A file descriptor, closed when it goes. Move-only.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void reset();

  private:
    int fd_ = -1;
};

// The one step where a path becomes the text a system call reads: the system stops at the first
// NUL, so a path holding a NUL of its own would reach it cut short ("/home/u\0x" acting on
// "/home/u"). Such a path gives none, which callers fail with EINVAL.
const char* system_path(const std::string& path);
inline const char* system_path(const std::filesystem::path& path) {
    return system_path(path.native());
}

// Opens the directory at `path` for listing, as a listing would (links followed), reading no
// entry. The error is the errno.
std::expected<Fd, int> open_directory(const std::filesystem::path& path);

// Opens the directory at the absolute `path` without following a symbolic link in any of its
// components (openat2 with RESOLVE_NO_SYMLINKS): a folder on the way swapped for a link fails
// with ELOOP instead of leading elsewhere. The error is the errno.
std::expected<Fd, int> open_directory_without_links(const std::filesystem::path& path);

// Why `open_directory_below` failed.
struct BelowFailure {
    // The errno: ELOOP when a component is a symbolic link.
    int error = 0;
    // When a component is a symbolic link: the components up to and including it, relative to
    // the folder the open started in ("a/b" for a link at b).
    std::optional<std::string> link;
};

// Opens the folder `relative` below the open directory `dir_fd` (components separated by "/",
// none of them "." or ".."; empty for `dir_fd` itself, opened anew) without following a
// symbolic link in any component: openat2 with RESOLVE_NO_SYMLINKS, RESOLVE_NO_MAGICLINKS and
// RESOLVE_BENEATH, or, where the system lacks it, one component at a time with O_NOFOLLOW. A
// failure names the component that is a link, if one is.
std::expected<Fd, BelowFailure> open_directory_below(int dir_fd, std::string_view relative);

// A folder's device and inode: which folder an open saw, for a check made moments later. What a
// record kept across unmounts and restarts names is a `PlaceIdentity`.
using FolderIdentity = std::pair<std::uint64_t, std::uint64_t>;

// A folder opened by `open_place`.
struct OpenedPlace {
    // The folder as the file system resolves it.
    std::filesystem::path real;
    Fd fd;
};

// Why `open_place` failed.
struct PlaceFailure {
    // The errno. ELOOP or ENOTDIR: a link or a file is in the place of a folder the way went
    // through, or the way now leads to another folder than the one resolved.
    int error = 0;
    // A symbolic link on the way that is not followed: `base` with single separators, then the
    // components up to and including the link.
    std::optional<std::string> link;
    // The place leads to another folder than the one it had to reach (`error` ELOOP).
    bool elsewhere = false;
    // The place, a link on its way followed, leads nowhere: to nothing there (`error` ENOENT,
    // its disk unplugged, say) or round in a loop of links (`error` ELOOP).
    bool nowhere = false;
};

// Opens the folder `base`/`below` as the scans reach a place they open by name (`base` an
// absolute folder). With `reached`, the folder a scan of the place reached through a symbolic
// link: the whole path resolved (`real_path`: every link of a chain followed alike, none judged
// by a clock; one that resolves to nothing there or loops is `nowhere`), opened without
// following a link, and taken only when it is that folder by `place_identity` (its file system's
// own identifier, inode and what tells a new inode from an old one), else `elsewhere`. Without:
// `base` resolved with every link in its own path followed,
// then the components of `below` with no link followed (`open_directory_below`; a link there
// fails naming it), and the folder must be the one its whole path resolves to. Reads only the
// folders' metadata.
std::expected<OpenedPlace, PlaceFailure> open_place(const std::filesystem::path& base,
                                                    std::string_view below,
                                                    const std::optional<PlaceIdentity>& reached);

// Where a place leads.
struct PlaceLead {
    // The folder its whole path resolves to.
    PlaceIdentity identity;
    // Whether a symbolic link below the base is on the way.
    bool through_link = false;

    bool operator==(const PlaceLead&) const = default;
};

// Where the place `base`/`below` leads now, as `open_place` takes it; none when it cannot be
// resolved and opened as a folder.
std::optional<PlaceLead> place_lead(const std::filesystem::path& base, std::string_view below);

// The errno of an open of the entry `name` of `dir_fd` as a folder without following a link
// (O_DIRECTORY | O_NOFOLLOW) that just failed: a link in its place reads as ELOOP, not as the
// "Not a directory" that O_DIRECTORY gives it. Requires: `errno` still the open's.
int folder_open_error(int dir_fd, const char* name);

// The device and inode of an open descriptor; none when they cannot be read.
std::optional<FolderIdentity> fd_identity(int fd);

// A key for the mount that `name` in the directory `dir_fd` lies on (`AT_EMPTY_PATH` with an
// empty name: the descriptor's own), never following a final link: the mount id, which tells
// bind mounts of one file system apart, or the device where the system gives no mount id.
// None when the entry cannot be read.
std::optional<std::uint64_t> mount_key(int dir_fd, const char* name);

// Whether the entry `name` of the directory `dir_fd` is the top of a mount other than the
// directory's own (by `mount_key`, so a bind mount of the same file system counts), never
// following a final link. With AT_FDCWD, `name` is a path judged against its parent folder.
// False when either cannot be read.
bool is_mount_point(int dir_fd, const std::string& name);

}  // namespace brindle::platform
