#include "platform/fd.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "paths/components.hpp"
#include "platform/file_stat.hpp"

namespace brindle::platform {

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

const char* system_path(const std::string& path) {
    return path.find('\0') == std::string::npos ? path.c_str() : nullptr;
}

std::expected<Fd, int> open_directory(const std::filesystem::path& path) {
    const char* text = system_path(path);
    if (text == nullptr) return std::unexpected(EINVAL);
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) return Fd(fd);
        if (errno != EINTR || attempt == 8) return std::unexpected(errno);
    }
}

std::expected<Fd, int> open_directory_without_links(const std::filesystem::path& path) {
    const char* text = system_path(path);
    if (text == nullptr) return std::unexpected(EINVAL);
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, text, &how, sizeof how);
        if (fd >= 0) return Fd(static_cast<int>(fd));
        if (errno != EINTR || attempt == 8) return std::unexpected(errno);
    }
}

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One component at a time, each opened without following a link: where openat2 is missing, and
// to tell which component a failed openat2 stopped at.
std::expected<Fd, BelowFailure> open_components_below(int dir_fd, std::string_view relative) {
    Fd current(::openat(dir_fd, ".", kDirectoryFlags));
    if (!current.ok()) return std::unexpected(BelowFailure{errno, std::nullopt});
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        if (end > start) {
            const std::string name(relative.substr(start, end - start));
            const char* text = system_path(name);
            if (text == nullptr || name == "." || name == "..")
                return std::unexpected(BelowFailure{EINVAL, std::nullopt});
            const int fd = ::openat(current.get(), text, kDirectoryFlags);
            if (fd < 0) {
                const int error = errno;
                struct stat st {};
                const bool looked = (error == ELOOP || error == ENOTDIR) &&
                                    ::fstatat(current.get(), text, &st, AT_SYMLINK_NOFOLLOW) == 0;
                // O_NOFOLLOW with O_DIRECTORY may say "Not a directory" of a link; a folder
                // there now was something else a moment ago: a link swapped back and forth.
                if (looked && (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)))
                    return std::unexpected(
                        BelowFailure{ELOOP, std::string(relative.substr(0, end))});
                return std::unexpected(BelowFailure{error, std::nullopt});
            }
            current = Fd(fd);
        }
        start = end + 1;
    }
    return current;
}

// `base`/`below` as one path.
std::filesystem::path joined(const std::filesystem::path& base, std::string_view below) {
    return below.empty() ? base : base / std::string(below);
}

}  // namespace

std::expected<Fd, BelowFailure> open_directory_below(int dir_fd, std::string_view relative) {
    const std::string text(relative.empty() ? std::string_view(".") : relative);
    if (system_path(text) == nullptr) return std::unexpected(BelowFailure{EINVAL, std::nullopt});
    open_how how{};
    how.flags = kDirectoryFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, dir_fd, text.c_str(), &how, sizeof how);
        if (fd >= 0) return Fd(static_cast<int>(fd));
        if (errno != EINTR || attempt == 8) break;
    }
    // Not opened: the components one by one say why (or open it, where openat2 is missing or
    // the folders changed meanwhile).
    return open_components_below(dir_fd, relative);
}

std::expected<OpenedPlace, PlaceFailure> open_place(const std::filesystem::path& base,
                                                    std::string_view below,
                                                    const std::optional<PlaceIdentity>& reached) {
    if (reached) {
        // Every link of the way followed, wherever it stands in a chain: what counts is the
        // folder the way ends in, opened once and judged on that descriptor.
        const auto real = real_path(joined(base, below));
        if (!real) {
            const int error = errno;
            return std::unexpected(
                PlaceFailure{error, std::nullopt, false, error == ENOENT || error == ELOOP});
        }
        auto fd = open_directory_without_links(*real);
        if (!fd) return std::unexpected(PlaceFailure{fd.error(), std::nullopt});
        const auto opened = place_identity(fd->get());
        if (!opened) return std::unexpected(PlaceFailure{EIO, std::nullopt});
        if (*opened != *reached) return std::unexpected(PlaceFailure{ELOOP, std::nullopt, true});
        return OpenedPlace{*real, std::move(*fd)};
    }
    const auto base_real = real_path(base);
    if (!base_real) return std::unexpected(PlaceFailure{errno, std::nullopt});
    auto base_fd = open_directory_without_links(*base_real);
    if (!base_fd) return std::unexpected(PlaceFailure{base_fd.error(), std::nullopt});
    if (below.empty()) return OpenedPlace{*base_real, std::move(*base_fd)};
    auto walked = open_directory_below(base_fd->get(), below);
    if (!walked) {
        std::optional<std::string> link;
        if (walked.error().link) {
            link = paths::with_single_separators(base.native());
            if (!link->ends_with('/')) *link += '/';
            *link += *walked.error().link;
        }
        return std::unexpected(PlaceFailure{walked.error().error, std::move(link)});
    }
    // The path as the system resolves it, for what the callers name and judge; it must be the
    // folder the way reached.
    const auto real = real_path(joined(base, below));
    if (!real) return std::unexpected(PlaceFailure{errno, std::nullopt});
    auto fd = open_directory_without_links(*real);
    if (!fd) return std::unexpected(PlaceFailure{fd.error(), std::nullopt});
    const auto reached_below = fd_identity(walked->get());
    const auto opened = fd_identity(fd->get());
    if (!reached_below || !opened) return std::unexpected(PlaceFailure{EIO, std::nullopt});
    if (*reached_below != *opened) return std::unexpected(PlaceFailure{ELOOP, std::nullopt});
    return OpenedPlace{*real, std::move(*fd)};
}

std::optional<PlaceLead> place_lead(const std::filesystem::path& base, std::string_view below) {
    const auto real = real_path(joined(base, below));
    if (!real) return std::nullopt;
    const auto fd = open_directory_without_links(*real);
    if (!fd) return std::nullopt;
    const auto identity = place_identity(fd->get());
    const auto seen = fd_identity(fd->get());
    if (!identity || !seen) return std::nullopt;
    const auto plain = open_place(base, below, std::nullopt);
    const bool without_links = plain && fd_identity(plain->fd.get()) == seen;
    return PlaceLead{*identity, !without_links};
}

int folder_open_error(int dir_fd, const char* name) {
    const int error = errno;
    struct stat st {};
    if (error == ENOTDIR && ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        return ELOOP;
    return error;
}

std::optional<FolderIdentity> fd_identity(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return std::pair{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::uint64_t> mount_key(int dir_fd, const char* name) {
    struct statx stx {};
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(dir_fd, name, flags, STATX_MNT_ID, &stx) != 0) return std::nullopt;
    if ((stx.stx_mask & STATX_MNT_ID) != 0) return stx.stx_mnt_id;
    return (static_cast<std::uint64_t>(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
}

bool is_mount_point(int dir_fd, const std::string& name) {
    const char* text = system_path(name);
    if (text == nullptr) return false;
    const auto own = mount_key(dir_fd, text);
    std::optional<std::uint64_t> holder;
    if (dir_fd == AT_FDCWD) {
        const std::string parent = paths::parent(name).value_or(name.starts_with('/') ? "/" : ".");
        holder = mount_key(AT_FDCWD, parent.c_str());
    } else {
        holder = mount_key(dir_fd, "");
    }
    return own && holder && *own != *holder;
}

}  // namespace brindle::platform
