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
#include <utility>

#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxNameTries = 100;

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

// Claims the new temporary file `fd` for this write: an open file description's write lock on it,
// held until the file is renamed or removed, tells every other write that it is in progress. A
// clean-up that took the lock first may have removed the name since: false then, and the caller
// tries another name. Where the file system has no such locks the write goes on without one, and
// clean-ups judge its file by the process id in its name.
bool claim(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return errno != EAGAIN && errno != EACCES;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// Whether the temporary file `name` of `dir`, whose name says `owner` made it, is a write that
// ended without a commit or a clean-up (its process killed, or crashed): nobody holds its lock.
// Removes it while holding the lock, so no write can claim it meanwhile.
void remove_if_abandoned(const Fd& dir, const std::string& name, pid_t owner) {
    const int fd = ::openat(dir.get(), name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A write holds its file's lock, shared once its writing has ended (`end_writing`): any
        // lock keeps the file.
        struct flock held {};
        held.l_type = F_WRLCK;
        held.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_GETLK, &held) == 0 && held.l_type != F_UNLCK) {
            ::close(fd);
            return;
        }
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        bool abandoned = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
        if (!abandoned && errno != EAGAIN && errno != EACCES) {
            // No locks here: the process named must be gone, and not this one.
            abandoned = owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH;
        }
        if (abandoned) ::unlinkat(dir.get(), name.c_str(), 0);
    }
    ::close(fd);
}

// Removes the temporary files that writes of the same target left behind (a crash or a kill
// never reaches the clean-up). A write in progress, in this process or another, holds its file's
// lock and keeps it; anything not named as ours stays too.
void remove_abandoned_temporaries(const Fd& dir, std::string_view base) {
    (void)for_each_child(".",
                         [&](const WalkEntry& child, bool, DirWalker&) {
                             if (child.kind != EntryKind::File) return;
                             const auto owner = temporary_owner(child.name, base);
                             if (!owner) return;
                             remove_if_abandoned(dir, std::string(child.name), *owner);
                         },
                         {.root_dir_fd = dir.get()});
}

}  // namespace

AtomicFile::AtomicFile(std::optional<WriteHold> hold, Fd dir, int fd, std::string temporary,
                       std::string name)
    : hold_(std::move(hold)),
      dir_(std::move(dir)),
      fd_(fd),
      temporary_(std::move(temporary)),
      name_(std::move(name)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : hold_(std::move(other.hold_)),
      dir_(std::move(other.dir_)),
      fd_(std::exchange(other.fd_, -1)),
      temporary_(std::move(other.temporary_)),
      name_(std::move(other.name_)),
      as_target_(other.as_target_) {}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::abandon() {
    if (fd_ >= 0) {
        // Removed before its lock goes with the descriptor, so no clean-up races for it.
        ::unlinkat(dir_.get(), temporary_.c_str(), 0);
        ::close(fd_);
        fd_ = -1;
    }
    hold_.reset();
}

void AtomicFile::remove_abandoned(const fs::path& target) {
    const std::string name = target.filename().native();
    if (name.empty() || name == "." || name == ".." || system_path(name) == nullptr) return;
    const fs::path parent = target.parent_path();
    auto dir = open_directory(parent.empty() ? fs::path(".") : parent);
    if (dir) remove_abandoned_temporaries(*dir, "." + name + ".");
}

std::expected<AtomicFile, WriteFailure> AtomicFile::create(const fs::path& target) {
    return create(target, Options{});
}

std::expected<AtomicFile, WriteFailure> AtomicFile::create(const fs::path& target,
                                                           const Options& options) {
    const std::string name = target.filename().native();
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(failure(WriteFailure::Step::Open, EISDIR));
    if (system_path(name) == nullptr)
        return std::unexpected(failure(WriteFailure::Step::Open, EINVAL));
    const fs::path parent = target.parent_path();
    auto dir = open_directory(parent.empty() ? fs::path(".") : parent);
    if (!dir) return std::unexpected(failure(WriteFailure::Step::Open, dir.error()));
    return create_in(std::move(*dir), name, options);
}

std::expected<AtomicFile, WriteFailure> AtomicFile::create(const Fd& dir, const std::string& name) {
    return create(dir, name, Options{});
}

std::expected<AtomicFile, WriteFailure> AtomicFile::create(const Fd& dir, const std::string& name,
                                                           const Options& options) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        system_path(name) == nullptr)
        return std::unexpected(failure(WriteFailure::Step::Open, EINVAL));
    const int copy = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::unexpected(failure(WriteFailure::Step::Open, errno));
    return create_in(Fd(copy), name, options);
}

std::expected<AtomicFile, WriteFailure> AtomicFile::create_in(Fd dir, const std::string& name,
                                                              const Options& options) {
    std::optional<WriteHold> hold;
    if (!options.hold_only_to_commit) hold.emplace();
    // Only a regular file's mode carries over: a link's target, or a device, is not ours.
    struct stat existing {};
    const bool exists = ::fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(existing.st_mode);
    const std::string base = "." + name + ".";
    remove_abandoned_temporaries(dir, base);
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        std::string temporary = base + unique_suffix() + ".tmp";
        int fd = ::openat(dir.get(), temporary.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          options.mode.value_or(0666));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(failure(WriteFailure::Step::Open, errno));
        }
        if (!claim(fd)) {
            ::close(fd);
            continue;
        }
        AtomicFile file(std::move(hold), std::move(dir), fd, std::move(temporary), name);
        file.as_target_ = options.as_target;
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

std::expected<std::string, std::string> AtomicFile::read_at(std::uint64_t offset,
                                                            std::size_t length) const {
    if (fd_ < 0) return std::unexpected(error_text(EBADF));
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return std::string();
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(error_text(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::expected<void, WriteFailure> AtomicFile::end_writing(std::optional<mode_t> mode) {
    if (fd_ < 0) return std::unexpected(failure(WriteFailure::Step::Write, EBADF));
    // The same file, opened anew: its name is checked against the descriptor's file.
    const int reader =
        ::openat(dir_.get(), temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    const auto failed = [&](int error) {
        if (reader >= 0) ::close(reader);
        abandon();
        return std::unexpected(failure(WriteFailure::Step::Write, error));
    };
    if (reader < 0) return failed(errno);
    struct stat written {};
    struct stat opened {};
    if (::fstat(fd_, &written) != 0 || ::fstat(reader, &opened) != 0) return failed(errno);
    if (written.st_dev != opened.st_dev || written.st_ino != opened.st_ino) return failed(ENOENT);
    if (mode && ::fchmod(fd_, *mode) != 0) return failed(errno);
    // The write's lock becomes a shared one and the reader takes one beside it before the writer
    // goes, so the file is never without a lock that clean-ups see. Where the file system has no
    // locks, the PID in the name speaks for the file as before.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0 && ::fcntl(reader, F_OFD_SETLK, &lock) != 0)
        return failed(errno);
    ::close(std::exchange(fd_, reader));
    return {};
}

std::filesystem::path AtomicFile::temporary_path() const {
    return fs::path("/proc") / std::to_string(::getpid()) / "fd" / std::to_string(dir_.get()) /
           temporary_;
}

std::expected<void, WriteFailure> AtomicFile::commit(std::optional<mode_t> final_mode) {
    if (fd_ < 0) return std::unexpected(failure(WriteFailure::Step::Write, EBADF));
    if (!hold_) hold_.emplace();
    const auto failed = [&](int error) {
        abandon();
        return std::unexpected(failure(WriteFailure::Step::Write, error));
    };
    if (as_target_) {
        struct stat target {};
        if (::fstatat(dir_.get(), name_.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(target.st_mode)) {
            // The owner first: a change of owner clears the set-id bits the mode then gives back.
            if (::fchown(fd_, target.st_uid, target.st_gid) != 0) return failed(errno);
            final_mode = target.st_mode & 07777;
        }
    }
    if (final_mode && ::fchmod(fd_, *final_mode) != 0) return failed(errno);
    if (::fsync(fd_) != 0) {
        const int error = errno;
        abandon();
        return std::unexpected(failure(WriteFailure::Step::Write, error));
    }
    // The rename replaces whatever entry holds the name, a link included, and never follows it.
    // The descriptor, and with it the file's lock, stays open until the temporary name is gone,
    // so no clean-up takes the file for abandoned between the two.
    if (::renameat(dir_.get(), temporary_.c_str(), dir_.get(), name_.c_str()) != 0) {
        const int error = errno;
        abandon();
        return std::unexpected(failure(WriteFailure::Step::Write, error));
    }
    // The bytes reached the disk with the fsync above: a failed close loses nothing.
    ::close(fd_);
    fd_ = -1;
    // The rename itself reaches the disk with the directory; a failure here loses nothing that
    // a crash before the rename would not.
    ::fsync(dir_.get());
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

std::expected<void, WriteFailure> write_file_atomic(const Fd& dir, const std::string& name,
                                                    std::string_view bytes) {
    auto file = AtomicFile::create(dir, name);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    return file->commit();
}

}  // namespace brindle::platform
