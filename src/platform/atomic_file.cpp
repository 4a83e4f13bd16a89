#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameTries = 100;

// The file a write to `target` lands in: the final target of a chain of symbolic links, which
// need not exist yet.
std::expected<fs::path, int> destination_of(const fs::path& target) {
    fs::path current = target;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0) return std::unexpected(errno);
        if (static_cast<std::size_t>(n) >= link.size()) return std::unexpected(ENAMETOOLONG);
        link.resize(static_cast<std::size_t>(n));
        fs::path next(link);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return std::unexpected(ELOOP);
}

std::string unique_suffix() {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + "." +
           std::to_string(random() % 1000000000);
}

WriteFailure failure(WriteFailure::Step step, int error) { return {step, error_text(error)}; }

// The digits at the start of `text`, consumed with the dot after them; false unless there is at
// least one digit and the dot.
bool take_number_and_dot(std::string_view& text, std::uint64_t& number) {
    std::size_t digits = 0;
    number = 0;
    while (digits < text.size() && digits < 19 && text[digits] >= '0' && text[digits] <= '9') {
        number = number * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits >= text.size() || text[digits] != '.') return false;
    text.remove_prefix(digits + 1);
    return true;
}

// The process id in `name` when it is one of our temporary names for the target whose temporary
// names start with `base` (".NAME."): base, PID, ".", N, ".", RANDOM, ".tmp".
std::optional<pid_t> temporary_owner(std::string_view name, std::string_view base) {
    if (!name.starts_with(base) || !name.ends_with(".tmp")) return std::nullopt;
    name.remove_prefix(base.size());
    name.remove_suffix(3);  // keep the dot for the last number
    std::uint64_t pid = 0;
    std::uint64_t counter = 0;
    std::uint64_t random = 0;
    if (!take_number_and_dot(name, pid) || !take_number_and_dot(name, counter) ||
        !take_number_and_dot(name, random) || !name.empty()) {
        return std::nullopt;
    }
    if (pid == 0 || pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// Removes the temporary files that writes of the same target left behind when their process
// died mid-write (a crash or a kill never reaches the clean-up). A live process's file, ours
// included, may be a write in progress and stays; so does anything not named as ours.
void remove_orphaned_temporaries(const fs::path& directory, std::string_view base) {
    const fs::path listed = directory.empty() ? fs::path(".") : directory;
    (void)for_each_child(listed, [&](const WalkEntry& child, bool, DirWalker&) {
        if (child.kind != EntryKind::File) return;
        const auto owner = temporary_owner(child.name, base);
        if (!owner || *owner == ::getpid()) return;
        if (::kill(*owner, 0) == 0 || errno != ESRCH) return;
        ::unlink(std::string(child.path).c_str());
    });
}

}  // namespace

AtomicFile::AtomicFile(std::optional<WriteHold> hold, int fd, fs::path temporary,
                       fs::path destination)
    : hold_(std::move(hold)),
      fd_(fd),
      temporary_(std::move(temporary)),
      destination_(std::move(destination)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : hold_(std::move(other.hold_)),
      fd_(other.fd_),
      temporary_(std::move(other.temporary_)),
      destination_(std::move(other.destination_)) {
    other.fd_ = -1;
}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary_.c_str());
    }
    hold_.reset();
}

std::expected<AtomicFile, WriteFailure> AtomicFile::create(const fs::path& target) {
    return create(target, Options{});
}

std::expected<AtomicFile, WriteFailure> AtomicFile::create(const fs::path& target,
                                                           const Options& options) {
    std::optional<WriteHold> hold;
    if (!options.hold_only_to_commit) hold.emplace();
    auto destination = destination_of(target);
    if (!destination)
        return std::unexpected(failure(WriteFailure::Step::Open, destination.error()));
    struct stat existing {};
    const bool exists = ::stat(destination->c_str(), &existing) == 0;
    const std::string base = "." + destination->filename().native() + ".";
    remove_orphaned_temporaries(destination->parent_path(), base);
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        fs::path temporary = destination->parent_path() / (base + unique_suffix() + ".tmp");
        int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                        options.mode.value_or(0666));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(failure(WriteFailure::Step::Open, errno));
        }
        AtomicFile file(std::move(hold), fd, std::move(temporary), std::move(*destination));
        std::optional<mode_t> mode = options.mode;
        if (!mode && exists) mode = existing.st_mode & 07777;
        if (mode && ::fchmod(fd, *mode) != 0)
            return std::unexpected(failure(WriteFailure::Step::Open, errno));
        return file;
    }
    return std::unexpected(failure(WriteFailure::Step::Open, EEXIST));
}

std::expected<void, WriteFailure> AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0) return std::unexpected(failure(WriteFailure::Step::Write, EBADF));
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            abandon();
            return std::unexpected(failure(WriteFailure::Step::Write, error));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::string> AtomicFile::read_back(
    const std::function<void(std::string_view)>& piece) const {
    if (fd_ < 0) return std::unexpected(error_text(EBADF));
    constexpr std::size_t kPiece = 1024 * 1024;
    std::string buffer(kPiece, '\0');
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(error_text(errno));
        }
        if (n == 0) return {};
        piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        offset += n;
    }
}

std::expected<void, WriteFailure> AtomicFile::commit(std::optional<mode_t> final_mode) {
    if (fd_ < 0) return std::unexpected(failure(WriteFailure::Step::Write, EBADF));
    if (!hold_) hold_.emplace();
    if (final_mode && ::fchmod(fd_, *final_mode) != 0) {
        const int error = errno;
        abandon();
        return std::unexpected(failure(WriteFailure::Step::Write, error));
    }
    if (::fsync(fd_) != 0) {
        const int error = errno;
        abandon();
        return std::unexpected(failure(WriteFailure::Step::Write, error));
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        hold_.reset();
        return std::unexpected(failure(WriteFailure::Step::Write, error));
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        hold_.reset();
        return std::unexpected(failure(WriteFailure::Step::Write, error));
    }
    // The rename itself reaches the disk with the directory; a failure here loses nothing that
    // a crash before the rename would not.
    fs::path directory = destination_.parent_path();
    if (directory.empty()) directory = ".";
    if (int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    hold_.reset();
    return {};
}

std::expected<void, WriteFailure> write_file_atomic(const fs::path& target,
                                                    std::string_view bytes) {
    auto file = AtomicFile::create(target);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    return file->commit();
}

}  // namespace brindle::platform
