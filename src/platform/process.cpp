#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <future>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fd.hpp"
#include "platform/file_stat.hpp"
#include "text/lossy.hpp"

extern char** environ;

namespace brindle::platform {

namespace fs = std::filesystem;

namespace {

// The search path execvp uses when `PATH` is not set.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

struct Pipe {
    Fd read_end;
    Fd write_end;
};

// A close-on-exec descriptor numbered above the standard streams, so that setting up the child's
// streams never overwrites one pipe end with another when this process runs with one of them
// closed.
std::expected<Fd, int> above_stdio(Fd fd) {
    if (fd.get() > STDERR_FILENO) return fd;
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return std::unexpected(errno);
    return Fd(moved);
}

// Created close-on-exec in one step, so a child that another thread starts meanwhile cannot
// inherit it and keep this run from seeing end of file.
std::expected<Pipe, int> open_pipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) return std::unexpected(errno);
    Fd raw_write(fds[1]);
    auto read_end = above_stdio(Fd(fds[0]));
    if (!read_end) return std::unexpected(read_end.error());
    auto write_end = above_stdio(std::move(raw_write));
    if (!write_end) return std::unexpected(write_end.error());
    return Pipe{std::move(*read_end), std::move(*write_end)};
}

bool names_variable(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

std::vector<std::string> child_environment(const std::vector<EnvOverride>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    for (const EnvOverride& change : overrides) {
        std::erase_if(env,
                      [&](const std::string& entry) { return names_variable(entry, change.name); });
        if (change.value) env.push_back(change.name + "=" + *change.value);
    }
    return env;
}

// execvp's search over the child's `PATH`; the library's own search would read this process's.
// Relative entries count from the child's working directory, as they would after its chdir.
std::expected<std::string, int> search_path(const std::string& name, std::string_view search,
                                            const std::optional<fs::path>& working_dir) {
    if (name.empty()) return std::unexpected(ENOENT);
    int error = ENOENT;
    for (size_t start = 0;;) {
        size_t end = search.find(':', start);
        std::string_view entry = search.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        fs::path dir = entry.empty() ? fs::path(".") : fs::path(entry);
        if (dir.is_relative() && working_dir) dir = *working_dir / dir;
        fs::path candidate = dir / name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0) {
            // Absolute, or the child would resolve a relative working directory twice: once by
            // its chdir and again in the program's path.
            std::error_code ignored;
            if (S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return fs::absolute(candidate, ignored).string();
            error = EACCES;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::unexpected(error);
}

class FileActions {
  public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttr {
  public:
    SpawnAttr() { ::posix_spawnattr_init(&attr_); }
    ~SpawnAttr() { ::posix_spawnattr_destroy(&attr_); }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
    posix_spawnattr_t* get() { return &attr_; }

  private:
    posix_spawnattr_t attr_{};
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

bool passed(const Deadline& deadline) {
    return deadline && std::chrono::steady_clock::now() >= *deadline;
}

// What poll waits until `deadline`: -1 without one, 0 once it has passed.
int poll_time(const Deadline& deadline) {
    if (!deadline) return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Reads both streams until each reaches end of file, whichever has data first, or until
// `deadline` passes (`timed_out` then), however much the child keeps writing.
int drain(Fd& out, Fd& err, ProcessResult& result, const Deadline& deadline, bool& timed_out) {
    std::array<char, 65536> buffer{};
    std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.stdout_bytes, &result.stderr_bytes};
    std::array<Fd*, 2> owners{&out, &err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (passed(deadline)) {
            timed_out = true;
            return 0;
        }
        const int ready = ::poll(fds.data(), fds.size(), poll_time(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<size_t>(n));
            } else if (n == 0) {
                owners[i]->reset();
                fds[i].fd = -1;
            } else if (errno != EINTR && errno != EAGAIN) {
                return errno;
            }
        }
    }
    return 0;
}

// Waits until the child has ended (without reaping it, so its id stays its own) or `deadline`
// has passed: whether it ended, or the system's error.
std::expected<bool, int> ended_by(pid_t pid, const Deadline& deadline) {
    // Through syscall: glibc 2.36's <sys/pidfd.h> declares its wrapper without C linkage.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) return std::unexpected(errno);
    Fd child(handle);
    pollfd end{child.get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&end, 1, poll_time(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return std::unexpected(errno);
    }
}

// Waits for the child to end without reaping it, so its id stays its own until `wait_for`.
int await_end(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

std::expected<int, int> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits, on a thread of its own, for the child whose id arrives through the promise (none when
// the start failed), so that a detached child is reaped whenever it ends. Started before the
// child: a child that no thread could wait for would stay a zombie.
class Reaper {
  public:
    Reaper() {
        std::thread([child = pid_.get_future()]() mutable {
            if (pid_t pid = child.get(); pid > 0) (void)wait_for(pid);
        }).detach();
    }
    ~Reaper() {
        if (!handed_over_) pid_.set_value(0);
    }
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;

    void reap(pid_t pid) {
        handed_over_ = true;
        pid_.set_value(pid);
    }

  private:
    std::promise<pid_t> pid_;
    bool handed_over_ = false;
};

}  // namespace

void ChildGroups::end(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    ending_ = true;
    for (const pid_t leader : leaders_) ::kill(-leader, SIGTERM);
    released_.wait_for(lock, grace, [&] { return leaders_.empty(); });
    for (const pid_t leader : leaders_) ::kill(-leader, SIGKILL);
}

ChildGroups& child_groups() {
    // Never destroyed: runs on detached threads may still hold groups while the process ends.
    static auto* groups = new ChildGroups;
    return *groups;
}

std::string ProcessResult::stdout_text() const { return text::lossy_utf8(stdout_bytes); }

std::string ProcessResult::stderr_text() const { return text::lossy_utf8(stderr_bytes); }

std::expected<ProcessResult, std::string> run_process(const ProcessRequest& request) {
    // A NUL would silently cut the text short on its way to the child.
    bool invalid = holds_nul(request.program) ||
                   (request.working_dir && holds_nul(request.working_dir->native()));
    for (const std::string& arg : request.args) invalid = invalid || holds_nul(arg);
    for (const EnvOverride& change : request.env) {
        invalid = invalid || change.name.empty() || change.name.find('=') != std::string::npos ||
                  holds_nul(change.name) || (change.value && holds_nul(*change.value));
    }
    if (invalid) return std::unexpected(error_text(EINVAL));

    std::string program = request.program;
    bool search = program.find('/') == std::string::npos;
    std::vector<std::string> env_storage;
    std::vector<char*> envp;
    if (!request.env.empty()) {
        env_storage = child_environment(request.env);
        for (std::string& entry : env_storage) envp.push_back(entry.data());
        envp.push_back(nullptr);
        bool path_changed = false;
        for (const EnvOverride& change : request.env) path_changed |= change.name == "PATH";
        if (search && path_changed) {
            std::string_view child_path = kDefaultSearchPath;
            for (const std::string& entry : env_storage) {
                if (names_variable(entry, "PATH"))
                    child_path = std::string_view(entry).substr(std::string_view("PATH=").size());
            }
            auto found = search_path(program, child_path, request.working_dir);
            if (!found) return std::unexpected(error_text(found.error()));
            program = std::move(*found);
            search = false;
        }
    }

    std::vector<char*> argv;
    std::string argv0 = request.program;
    std::vector<std::string> args = request.args;
    argv.push_back(argv0.data());
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    bool capture = !request.detached && request.output == ChildOutput::kCapture;
    Pipe out;
    Pipe err;
    if (capture) {
        auto out_pipe = open_pipe();
        if (!out_pipe) return std::unexpected(error_text(out_pipe.error()));
        auto err_pipe = open_pipe();
        if (!err_pipe) return std::unexpected(error_text(err_pipe.error()));
        out = std::move(*out_pipe);
        err = std::move(*err_pipe);
    }

    // glibc runs these in the child before exec and hands any failure back as posix_spawn's
    // result, so a directory that cannot be entered is an error here, not a child exiting 127.
    // A step that cannot be recorded fails the run: a child started without its chdir would run
    // in this process's directory instead of the one asked for.
    FileActions actions;
    int setup = 0;
    if (request.working_dir)
        setup = ::posix_spawn_file_actions_addchdir_np(actions.get(), request.working_dir->c_str());
    if (setup == 0)
        setup = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null",
                                                   O_RDONLY, 0);
    if (capture && setup == 0)
        setup =
            ::posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO);
    if (capture && setup == 0)
        setup =
            ::posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), STDERR_FILENO);
    if (request.detached && setup == 0)
        setup = ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null",
                                                   O_WRONLY, 0);
    if (request.detached && setup == 0)
        setup = ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null",
                                                   O_WRONLY, 0);
    // Descriptors that other code opened without close-on-exec (a library's, a stream's) stay
    // out of the child too; it gets its three standard streams and nothing else.
    if (setup == 0)
        setup = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    // A child starts with no signal blocked and every signal at its default, whatever this
    // process ignores or blocks (an ignored SIGPIPE would otherwise break the child's pipelines).
    SpawnAttr attr;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    ChildGroups* groups = request.detached ? nullptr : request.groups;
    // A timed run ends the child's whole group, so the child leads one.
    const bool timed = !request.detached && request.timeout.has_value();
    if (request.detached || request.new_session || groups != nullptr || timed)
        flags |= POSIX_SPAWN_SETSID;
    if (setup == 0) setup = ::posix_spawnattr_setflags(attr.get(), flags);
    if (setup == 0) setup = ::posix_spawnattr_setsigmask(attr.get(), &none);
    if (setup == 0) setup = ::posix_spawnattr_setsigdefault(attr.get(), &all);
    if (setup != 0) return std::unexpected(error_text(setup));

    std::optional<Reaper> reaper;
    if (request.detached) {
        try {
            reaper.emplace();
        } catch (const std::system_error& error) {
            return std::unexpected(error_text(error.code().value()));
        }
    }

    char** child_env = envp.empty() ? environ : envp.data();
    pid_t pid = 0;
    const auto spawn = [&] {
        return search ? ::posix_spawnp(&pid, program.c_str(), actions.get(), attr.get(),
                                       argv.data(), child_env)
                      : ::posix_spawn(&pid, program.c_str(), actions.get(), attr.get(), argv.data(),
                                      child_env);
    };
    int rc = 0;
    if (groups != nullptr) {
        // Started and held in one step: an end that begins meanwhile either refuses the start or
        // finds the group.
        std::lock_guard lock(groups->mutex_);
        rc = groups->ending_ ? ECANCELED : spawn();
        if (rc == 0) groups->leaders_.push_back(pid);
    } else {
        rc = spawn();
    }
    if (rc != 0) return std::unexpected(error_text(rc));
    if (reaper) {
        reaper->reap(pid);
        return ProcessResult{};
    }

    // Only the child may hold the write ends, or end of file would never come.
    out.write_end.reset();
    err.write_end.reset();

    const Deadline deadline =
        timed ? Deadline(std::chrono::steady_clock::now() + *request.timeout) : std::nullopt;
    ProcessResult result;
    bool timed_out = false;
    int read_error = capture ? drain(out.read_end, err.read_end, result, deadline, timed_out) : 0;
    // Closing what is left lets a child still writing end on a broken pipe instead of blocking.
    out.read_end.reset();
    err.read_end.reset();
    if (timed && !timed_out && read_error == 0) {
        // The streams may close long before the child ends.
        auto ended = ended_by(pid, deadline);
        if (!ended) read_error = ended.error();
        timed_out = ended && !*ended;
    }
    // The leader is not reaped yet, so its group's id is still its own.
    if (timed && (timed_out || read_error != 0)) ::kill(-pid, SIGKILL);
    if (groups != nullptr) {
        const int ended = await_end(pid);
        {
            std::lock_guard lock(groups->mutex_);
            std::erase(groups->leaders_, pid);
            // What the leader left of its group goes with it once the application is ending.
            if (groups->ending_ && ended == 0) ::kill(-pid, SIGKILL);
        }
        groups->released_.notify_all();
    }
    auto status = wait_for(pid);
    if (read_error != 0) return std::unexpected(error_text(read_error));
    if (!status) return std::unexpected(error_text(status.error()));
    result.exit_code = *status;
    result.timed_out = timed_out;
    return result;
}

}  // namespace brindle::platform
