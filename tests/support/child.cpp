#include "support/child.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace brindle::testing {
namespace {

// The wait status of the child `pid`, or -1 when it cannot be waited for.
int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

int soak_factor() {
    const char* text = std::getenv("BRINDLE_SOAK");
    if (text == nullptr) return 1;
    char* end = nullptr;
    const long factor = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && factor > 0 && factor <= 100000 ? static_cast<int>(factor)
                                                                         : 1;
}

int run_in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) ::_exit(body());
    const int status = wait_for(pid);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int in_mount_namespace(const std::function<int()>& body) {
    return run_in_child([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return kMountingNotAllowed;
        return body();
    });
}

std::optional<std::string> check_in_mount_namespace(
    const std::function<std::optional<std::string>()>& check) {
    // The report goes through a file outside anything the child mounts: a pipe would fill before
    // the child ends and is waited for.
    std::string name = (std::filesystem::temp_directory_path() / "brindle-report-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return std::string("report file: ") + std::strerror(errno);
    const int status = in_mount_namespace([&] {
        std::optional<std::string> report;
        try {
            report = check();
        } catch (const std::exception& error) {
            report = std::string("threw: ") + error.what();
        }
        if (!report) return kMountingNotAllowed;
        std::string_view rest = *report;
        while (!rest.empty()) {
            const ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n <= 0) return 2;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        return 0;
    });
    std::string report;
    char buffer[4096];
    for (ssize_t n;
         (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(report.size()))) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    ::unlink(name.c_str());
    if (status == kMountingNotAllowed) return std::nullopt;
    if (status != 0) return "the child ended with status " + std::to_string(status) + "\n" + report;
    return report;
}

bool mount_full_file_system(const std::filesystem::path& path, std::uint64_t bytes) {
    std::filesystem::create_directories(path);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    const int fd = ::open((path / ".filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    return true;
}

DescriptorsTaken::DescriptorsTaken(int left) {
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (first < 0) return;
    taken_.push_back(first);
    for (int spare; (spare = ::fcntl(first, F_DUPFD_CLOEXEC, 0)) >= 0;) taken_.push_back(spare);
    for (int i = 0; i < left && !taken_.empty(); ++i) {
        ::close(taken_.back());
        taken_.pop_back();
    }
    ok_ = !taken_.empty();
}

DescriptorsTaken::~DescriptorsTaken() {
    for (int fd : taken_) ::close(fd);
}

int run_with_file_size_limit(std::uint64_t max_file_bytes, const std::function<int()>& body) {
    return run_in_child([&] {
        // Without ignoring SIGXFSZ the first write past the limit would end the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{max_file_bytes, max_file_bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 125;
        return body();
    });
}

bool running_as_root() { return ::geteuid() == 0; }

namespace {

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string in_unprivileged_child(const std::function<std::string()>& check, uid_t uid, gid_t gid) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return std::string("fork: ") + std::strerror(errno);
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string report;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            report = std::string("cannot drop to the unprivileged user: ") + std::strerror(errno);
        } else if (::setuid(0) == 0) {
            report = "the dropped child could become root again";
        } else {
            try {
                report = check();
            } catch (const std::exception& error) {
                report = std::string("the check threw: ") + error.what();
            }
        }
        write_all(pipe_fds[1], report);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    const int status = wait_for(child);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += "the unprivileged child died (status " + std::to_string(status) + ")";
    }
    return report;
}

void open_to_everyone(const std::filesystem::path& dir) {
    if (::chmod(dir.c_str(), 0755) != 0)
        throw std::system_error(errno, std::generic_category(), "chmod " + dir.string());
}

std::string expect_equal(const std::string& what, const std::string& actual,
                         const std::string& expected) {
    if (actual == expected) return "";
    return what + ": \"" + actual + "\", expected \"" + expected + "\"\n";
}

}  // namespace brindle::testing
