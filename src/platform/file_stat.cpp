#include "platform/file_stat.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/fd.hpp"
#include "platform/stat_convert.hpp"

namespace brindle::platform {

std::expected<FileStat, std::string> file_stat(const std::filesystem::path& path,
                                               bool follow_links) {
    const char* text = system_path(path);
    if (text == nullptr) return std::unexpected(error_text(EINVAL));
    return file_stat(text, follow_links);
}

std::expected<FileStat, std::string> file_stat(const char* path, bool follow_links) {
    struct stat st {};
    int rc = follow_links ? ::stat(path, &st) : ::lstat(path, &st);
    if (rc != 0) return std::unexpected(error_text(errno));
    return to_file_stat(st);
}

std::expected<FileStat, std::string> entry_stat(int dir_fd, const std::string& name) {
    const char* text = system_path(name);
    if (text == nullptr) return std::unexpected(error_text(EINVAL));
    struct stat st {};
    if (::fstatat(dir_fd, text, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(error_text(errno));
    return to_file_stat(st);
}

bool is_missing(const std::filesystem::path& path) {
    const char* text = system_path(path);
    if (text == nullptr) return false;
    return is_missing(text);
}

bool is_missing(const char* path) {
    struct stat st {};
    if (::lstat(path, &st) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

std::optional<std::filesystem::path> real_path(const std::filesystem::path& path) {
    const char* text = system_path(path);
    if (text == nullptr) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(text, nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::filesystem::path(resolved.get());
}

std::string error_text(int errnum) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in `buffer`.
    return ::strerror_r(errnum, buffer, sizeof buffer);
}

std::string os_error_text(int errnum) {
    return error_text(errnum) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace brindle::platform
