#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/fd.hpp"
#include "platform/file_stat.hpp"
#include "platform/writer_guard.hpp"

namespace brindle::platform {
namespace {

constexpr char kNotRegularText[] = "Not a regular file";

}  // namespace

std::expected<void, std::string> create_directories(const std::filesystem::path& dir) {
    if (system_path(dir) == nullptr) return std::unexpected(error_text(EINVAL));
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(error_text(error.value()));
    return {};
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, std::string> ReadableFile::read_up_to(char* dest, std::size_t capacity) {
    std::size_t read = 0;
    while (read < capacity) {
        const ssize_t n = ::read(fd_, dest + read, capacity - read);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(error_text(errno));
        }
        if (n == 0) break;
        read += static_cast<std::size_t>(n);
    }
    return read;
}

std::expected<ReadableFile, std::string> open_for_reading(const std::filesystem::path& path,
                                                          bool directory_ok) {
    // Opening without blocking lets a pipe be told apart before anything waits on it; regular
    // files and directories read the same either way.
    const char* text = system_path(path);
    if (text == nullptr) return std::unexpected(error_text(EINVAL));
    const int fd = ::open(text, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(error_text(errno));
    ReadableFile file(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(error_text(errno));
    if (!S_ISREG(st.st_mode) && !(directory_ok && S_ISDIR(st.st_mode)))
        return std::unexpected(std::string(kNotRegularText));
    file.size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return file;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes) {
    // A directory is opened so that its read gives the system's own "Is a directory".
    auto file = open_for_reading(path, /*directory_ok=*/true);
    if (!file) return std::unexpected(std::move(file.error()));
    if (file->size() > max_bytes) return std::unexpected(error_text(EFBIG));
    // Reads the size the file had plus one byte, so that a file that has not grown ends in one
    // pass; one that grew goes on in pieces. The buffer is never zeroed first: small files are
    // read often, and a zeroed 64 KiB piece costs more than the read.
    constexpr std::size_t kChunk = 64 * 1024;
    std::string content;
    std::size_t want = static_cast<std::size_t>(file->size()) + 1;
    for (;;) {
        const std::size_t used = content.size();
        std::optional<std::string> failure;
        std::size_t got = 0;
        content.resize_and_overwrite(used + want, [&](char* data, std::size_t) {
            auto n = file->read_up_to(data + used, want);
            if (n)
                got = *n;
            else
                failure = std::move(n.error());
            return used + got;
        });
        if (failure) return std::unexpected(std::move(*failure));
        if (content.size() > max_bytes) return std::unexpected(error_text(EFBIG));
        if (got < want) break;
        want = kChunk;
    }
    return content;
}

namespace {

std::expected<void, WriteFailure> append_bytes(const std::filesystem::path& path,
                                               std::string_view given, bool as_line) {
    const WriteHold hold;
    // One append at a time in the process: a short write's rest, or a cut after a failure, can
    // then never land between another thread's bytes.
    static std::mutex append_mutex;
    std::lock_guard lock(append_mutex);
    const char* text = system_path(path);
    if (text == nullptr)
        return std::unexpected(WriteFailure{WriteFailure::Step::Open, error_text(EINVAL)});
    // Never through a link at the file, and never waiting on a pipe in its place: a FIFO with
    // no reader fails at once (ENXIO), one with a reader is refused below like any other
    // non-regular file.
    // A line reads the file's last byte first.
    const int fd = ::open(text,
                          (as_line ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT | O_CLOEXEC |
                              O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
                          0666);
    if (fd < 0) {
        const int error = errno;
        return std::unexpected(
            WriteFailure{WriteFailure::Step::Open,
                         error == ENXIO ? std::string(kNotRegularText) : error_text(error)});
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(WriteFailure{WriteFailure::Step::Open, kNotRegularText});
    }
    std::string joined;
    std::string_view bytes = given;
    if (as_line && st.st_size > 0) {
        char last = '\n';
        // A record cut short by a crash: the new one starts on a line of its own.
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
            joined.reserve(given.size() + 1);
            joined += '\n';
            joined += given;
            bytes = joined;
        }
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // A full disk may have taken part of the bytes: drop them, or the next record would
            // be glued to the cut one.
            if (rest.size() != bytes.size()) (void)::ftruncate(fd, st.st_size);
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

}  // namespace

std::expected<void, WriteFailure> append_file(const std::filesystem::path& path,
                                              std::string_view bytes) {
    return append_bytes(path, bytes, false);
}

std::expected<void, WriteFailure> append_line(const std::filesystem::path& path,
                                              std::string_view line) {
    return append_bytes(path, line, true);
}

}  // namespace brindle::platform
