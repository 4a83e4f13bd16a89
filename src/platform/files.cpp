#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "paths/components.hpp"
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

std::expected<Fd, std::string> make_folder_below(const std::filesystem::path& base,
                                                 const std::filesystem::path& relative) {
    if (auto made = platform::create_directories(base); !made) return std::unexpected(made.error());
    auto opened = open_directory(base);
    if (!opened) return std::unexpected(error_text(opened.error()));
    Fd current = std::move(*opened);
    const auto components = paths::components(relative.native());
    for (std::string_view component : components) {
        if (component == "/" || component == ".." || component.find('\0') != std::string::npos)
            return std::unexpected(error_text(EINVAL));
    }
    for (std::string_view component : components) {
        const std::string name(component);
        if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(error_text(errno));
        const int fd =
            ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(error_text(folder_open_error(current.get(), name.c_str())));
        current = Fd(fd);
    }
    return current;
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

// Why an open for reading failed: the errno, or `kNotRegular` for an entry of another type.
struct ReadableFileOpener {
    static constexpr int kNotRegular = -1;

    // Opening without blocking lets a pipe be told apart before anything waits on it; regular
    // files and directories read the same either way.
    static std::expected<ReadableFile, int> open(int dir_fd, const char* name, int flags,
                                                 bool directory_ok) {
        const int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
        if (fd < 0) return std::unexpected(errno);
        ReadableFile file(fd, 0);
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::unexpected(errno);
        if (!S_ISREG(st.st_mode) && !(directory_ok && S_ISDIR(st.st_mode)))
            return std::unexpected(kNotRegular);
        file.size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        return file;
    }
};

namespace {

std::string open_failure_text(int error) {
    return error == ReadableFileOpener::kNotRegular ? std::string(kNotRegularText)
                                                    : error_text(error);
}

// The rest of an opened file, to the end.
std::expected<std::string, std::string> read_whole(ReadableFile& file, std::uint64_t max_bytes) {
    if (file.size() > max_bytes) return std::unexpected(error_text(EFBIG));
    // Reads the size the file had plus one byte, so that a file that has not grown ends in one
    // pass; one that grew goes on in pieces. The buffer is never zeroed first: small files are
    // read often, and a zeroed 64 KiB piece costs more than the read.
    constexpr std::size_t kChunk = 64 * 1024;
    std::string content;
    std::size_t want = static_cast<std::size_t>(file.size()) + 1;
    for (;;) {
        const std::size_t used = content.size();
        std::optional<std::string> failure;
        std::size_t got = 0;
        content.resize_and_overwrite(used + want, [&](char* data, std::size_t) {
            auto n = file.read_up_to(data + used, want);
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

}  // namespace

std::expected<ReadableFile, std::string> open_for_reading(const std::filesystem::path& path,
                                                          bool directory_ok) {
    const char* text = system_path(path);
    if (text == nullptr) return std::unexpected(error_text(EINVAL));
    auto file = ReadableFileOpener::open(AT_FDCWD, text, 0, directory_ok);
    if (!file) return std::unexpected(open_failure_text(file.error()));
    return std::move(*file);
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes) {
    // A directory is opened so that its read gives the system's own "Is a directory".
    auto file = open_for_reading(path, /*directory_ok=*/true);
    if (!file) return std::unexpected(std::move(file.error()));
    return read_whole(*file, max_bytes);
}

std::expected<std::optional<std::string>, std::string> read_regular_file(
    const std::filesystem::path& path, std::uint64_t max_bytes) {
    const char* text = system_path(path);
    if (text == nullptr) return std::unexpected(error_text(EINVAL));
    auto file = ReadableFileOpener::open(AT_FDCWD, text, 0, /*directory_ok=*/false);
    if (!file) {
        // A socket cannot be opened at all (ENXIO): it is no regular file either.
        if (file.error() == ReadableFileOpener::kNotRegular || file.error() == ENXIO)
            return std::nullopt;
        return std::unexpected(error_text(file.error()));
    }
    return read_whole(*file, max_bytes);
}

std::expected<std::string, std::string> read_file_at(const Fd& dir, const std::string& name) {
    const char* text = system_path(name);
    if (text == nullptr) return std::unexpected(error_text(EINVAL));
    auto file = ReadableFileOpener::open(dir.get(), text, O_NOFOLLOW, /*directory_ok=*/true);
    if (!file) return std::unexpected(open_failure_text(file.error()));
    return read_whole(*file, std::numeric_limits<std::uint64_t>::max());
}

namespace {

std::expected<void, WriteFailure> append_bytes(int dir_fd, const std::string& path,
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
    const int fd = ::openat(dir_fd, text,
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
    return append_bytes(AT_FDCWD, path.native(), bytes, false);
}

std::expected<void, WriteFailure> append_line(const std::filesystem::path& path,
                                              std::string_view line) {
    return append_bytes(AT_FDCWD, path.native(), line, true);
}

std::expected<void, WriteFailure> append_line(const Fd& dir, const std::string& name,
                                              std::string_view line) {
    return append_bytes(dir.get(), name, line, true);
}

}  // namespace brindle::platform
