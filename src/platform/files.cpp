#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_stat.hpp"

namespace brindle::platform {

std::expected<void, std::string> create_directories(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(error_text(error.value()));
    return {};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    // Not blocking at the open, so that a FIFO in place of the file fails below instead of
    // waiting for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(error_text(error));
    }
    if (!S_ISREG(st.st_mode)) {
        // A device such as /dev/zero would never end; a directory, FIFO or socket holds no file.
        ::close(fd);
        return std::unexpected(S_ISDIR(st.st_mode) ? error_text(EISDIR)
                                                   : std::string("Not a regular file"));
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

}  // namespace brindle::platform
