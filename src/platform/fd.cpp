#include "platform/fd.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "paths/components.hpp"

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

std::optional<std::pair<std::uint64_t, std::uint64_t>> fd_identity(int fd) {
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
