#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_stat.hpp"
#include "platform/writer_guard.hpp"

namespace brindle::platform {

std::expected<void, std::string> create_directories(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(error_text(error.value()));
    return {};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    // Opening without blocking lets a pipe be told apart before anything waits on it; regular
    // files and directories read the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(error_text(error));
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("Not a regular file"));
    }
    std::string content;
    if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(error_text(error));
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

std::expected<void, WriteFailure> append_file(const std::filesystem::path& path,
                                              std::string_view bytes) {
    const WriteHold hold;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return std::unexpected(WriteFailure{WriteFailure::Step::Open, error_text(errno)});
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // A full disk may have taken part of the bytes: drop them, or the next record would
            // be glued to the cut one.
            if (sized && rest.size() != bytes.size()) (void)::ftruncate(fd, st.st_size);
            ::close(fd);
            return std::unexpected(WriteFailure{WriteFailure::Step::Write, error_text(error)});
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) {
        return std::unexpected(WriteFailure{WriteFailure::Step::Write, error_text(errno)});
    }
    return {};
}

}  // namespace brindle::platform
