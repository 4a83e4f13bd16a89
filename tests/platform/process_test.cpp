#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

// `script` run by /bin/sh, with `args` as $1, $2, ...
ProcessRequest shell(const std::string& script, std::vector<std::string> args = {}) {
    std::vector<std::string> all{"-c", script, "sh"};
    all.insert(all.end(), args.begin(), args.end());
    return ProcessRequest{.program = "/bin/sh", .args = std::move(all)};
}

ProcessResult run_ok(const ProcessRequest& request) {
    auto result = run_process(request);
    if (!result) ADD_FAILURE() << "run failed: " << result.error();
    return result.value_or(ProcessResult{});
}

void write_script(const fs::path& path, const std::string& body) {
    testing::write_text(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(RunProcess, PassesArgumentsUnchanged) {
    std::vector<std::string> words{"a b", "it's", "\"q\"", "", "$HOME", "*", "--x=1 2", "\\n"};
    auto result = run_ok(shell(R"(for a in "$@"; do printf '[%s]\n' "$a"; done)", words));
    std::string expected;
    for (const std::string& word : words) expected += "[" + word + "]\n";
    EXPECT_EQ(result.stdout_bytes, expected);
    EXPECT_EQ(result.exit_code, 0);
}

TEST(RunProcess, InheritsEnvironmentAndAppliesOverridesToChildOnly) {
    testing::ScopedEnv inherited("BRINDLE_T_INHERITED", "from parent");
    testing::ScopedEnv replaced("BRINDLE_T_REPLACED", "old");
    testing::ScopedEnv removed("BRINDLE_T_REMOVED", "present");
    ProcessRequest request = shell(
        R"(printf '%s|%s|%s|%s\n' "${BRINDLE_T_INHERITED-unset}" "${BRINDLE_T_REPLACED-unset}" )"
        R"("${BRINDLE_T_REMOVED-unset}" "${BRINDLE_T_ADDED-unset}")");
    request.env = {{"BRINDLE_T_REPLACED", "first"},
                   {"BRINDLE_T_REPLACED", "new = value"},
                   {"BRINDLE_T_REMOVED", std::nullopt},
                   {"BRINDLE_T_ADDED", ""}};
    EXPECT_EQ(run_ok(request).stdout_bytes, "from parent|new = value|unset|\n");
    EXPECT_STREQ(std::getenv("BRINDLE_T_REPLACED"), "old");
    EXPECT_STREQ(std::getenv("BRINDLE_T_REMOVED"), "present");
    EXPECT_EQ(std::getenv("BRINDLE_T_ADDED"), nullptr);
}

TEST(RunProcess, LooksUpBareNamesOnTheChildsPath) {
    testing::TempDir bin;
    write_script(bin / "brindle-fake-tool", "echo \"fake $1\"\n");
    ProcessRequest request{.program = "brindle-fake-tool", .args = {"ran"}};

    request.env = {{"PATH", bin.path().string()}};
    EXPECT_EQ(run_ok(request).stdout_bytes, "fake ran\n");

    request.env = {{"PATH", "/nonexistent-brindle-dir:" + bin.path().string()}};
    EXPECT_EQ(run_ok(request).stdout_bytes, "fake ran\n");

    // A relative entry counts from the child's working directory, itself relative here, and the
    // program found is started from there exactly once.
    testing::make_dir(bin / "sub/tools");
    write_script(bin / "sub/tools/brindle-fake-tool", "echo \"sub $1\"\n");
    request.env = {{"PATH", "tools"}};
    request.working_dir = fs::relative(bin / "sub", fs::current_path());
    ASSERT_TRUE(request.working_dir->is_relative());
    EXPECT_EQ(run_ok(request).stdout_bytes, "sub ran\n");

    // Bare names on this process's own search path.
    EXPECT_EQ(run_ok({.program = "sh", .args = {"-c", "echo found"}}).stdout_bytes, "found\n");
}

TEST(RunProcess, RunsInTheWorkingDirectory) {
    testing::TempDir dir;
    ProcessRequest request = shell("pwd -P");
    request.working_dir = dir.path();
    EXPECT_EQ(run_ok(request).stdout_bytes, fs::canonical(dir.path()).string() + "\n");
}

TEST(RunProcess, FailsToStartWithTheSystemsTextAndRunsNothing) {
    testing::TempDir dir;
    testing::write_text(dir / "plain-file", "x");
    testing::write_text(dir / "not-executable", "#!/bin/sh\n");
    fs::path marker = dir / "marker";
    const std::string touch = "echo ran > '" + marker.string() + "'";
    struct Case {
        const char* what;
        ProcessRequest request;
        int error;
    };
    std::vector<Case> cases{
        {"missing program", {.program = (dir / "missing").string()}, ENOENT},
        {"empty program", {.program = ""}, ENOENT},
        {"bare name not on PATH", {.program = "brindle-no-such-tool-xyz"}, ENOENT},
        {"bare name not on the child's PATH",
         {.program = "sh", .env = {{"PATH", dir.path().string()}}},
         ENOENT},
        {"program is a directory", {.program = dir.path().string()}, EACCES},
        {"program not executable", {.program = (dir / "not-executable").string()}, EACCES},
        {"missing working directory",
         {.program = "/bin/sh", .args = {"-c", touch}, .working_dir = dir / "missing"},
         ENOENT},
        {"working directory is a file",
         {.program = "/bin/sh", .args = {"-c", touch}, .working_dir = dir / "plain-file"},
         ENOTDIR},
        {"missing working directory, bare name",
         {.program = "sh", .args = {"-c", touch}, .working_dir = dir / "missing"},
         ENOENT},
        {"NUL in an argument", {.program = "/bin/sh", .args = {"-c", touch + '\0' + "x"}}, EINVAL},
        {"variable name with =", {.program = "/bin/sh", .env = {{"A=B", "1"}}}, EINVAL},
    };
    for (const Case& c : cases) {
        for (ChildOutput output : {ChildOutput::kCapture, ChildOutput::kInherit}) {
            ProcessRequest request = c.request;
            request.output = output;
            auto result = run_process(request);
            ASSERT_FALSE(result.has_value()) << c.what << ": exit " << result->exit_code;
            EXPECT_EQ(result.error(), std::strerror(c.error)) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists(marker));
}

TEST(RunProcess, ReportsExitStatusOrMinusOneForASignal) {
    struct Case {
        const char* script;
        int exit_code;
    };
    for (const Case& c : std::vector<Case>{{"exit 0", 0},
                                           {"exit 3", 3},
                                           {"exit 127", 127},
                                           {"brindle-no-such-tool-xyz 2>/dev/null", 127},
                                           {"exit 255", 255},
                                           {"kill -KILL $$", -1},
                                           {"kill -TERM $$", -1}}) {
        for (ChildOutput output : {ChildOutput::kCapture, ChildOutput::kInherit}) {
            ProcessRequest request = shell(c.script);
            request.output = output;
            ProcessResult result = run_ok(request);
            EXPECT_EQ(result.exit_code, c.exit_code) << c.script;
            if (output == ChildOutput::kInherit) {
                EXPECT_EQ(result.stderr_bytes, "") << c.script;
            }
        }
    }
}

TEST(RunProcess, CapturesAMegabyteOnEachStream) {
    // Standard error first: a reader that drains standard output to its end before touching
    // standard error would wait forever on a child blocked writing standard error.
    auto result = run_ok(shell(
        "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_bytes, std::string(1 << 20, 'o'));
    EXPECT_EQ(result.stderr_bytes, std::string(1 << 20, 'e'));
}

TEST(RunProcess, KeepsRawBytesAndGivesLossyText) {
    auto result = run_ok(shell(R"(printf 'a\377b'; printf '\342\202A' >&2)"));
    EXPECT_EQ(result.stdout_bytes,
              "a\xff"
              "b");
    EXPECT_EQ(result.stdout_text(),
              "a\uFFFD"
              "b");
    EXPECT_EQ(result.stderr_text(),
              "\uFFFD"
              "A");
}

TEST(RunProcess, StandardInputIsAtEndOfFile) {
    auto result = run_ok(shell("if read line; then echo got; else echo eof; fi; cat; echo done"));
    EXPECT_EQ(result.stdout_bytes, "eof\ndone\n");
}

TEST(RunProcess, ChildGetsDefaultSignalsAndOnlyTheStandardStreams) {
    // What this process ignores, blocks or left open without close-on-exec stays here.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
    sigset_t usr1;
    sigset_t old_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask), 0);
    testing::TempDir dir;
    testing::write_text(dir / "open", "x");
    const int stray = ::open((dir / "open").c_str(), O_RDONLY);
    ASSERT_GE(stray, 0);

    for (ChildOutput output : {ChildOutput::kCapture, ChildOutput::kInherit}) {
        // Exit status 0: no ordinary signal blocked or ignored (the C library keeps its own two
        // real-time signals above them), the stray descriptor absent.
        ProcessRequest request = shell(
            R"(mask() { awk -v n="$1" '$1 == n":" { print $2 }' /proc/$$/status; }
               [ $(( 0x$(mask SigBlk) & 0x7fffffff )) -eq 0 ] || exit 1
               [ $(( 0x$(mask SigIgn) & 0x7fffffff )) -eq 0 ] || exit 2
               [ -e "/proc/$$/fd/$1" ] && exit 3
               exit 0)",
            {std::to_string(stray)});
        request.output = output;
        EXPECT_EQ(run_ok(request).exit_code, 0);
    }

    ::close(stray);
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
}

// Unblocks a child waiting on `read x < go` when it goes, even after a failed assertion, and
// never blocks itself: the test holds the fifo open for both reading and writing.
class Gate {
  public:
    explicit Gate(const fs::path& fifo) : fd_(::open(fifo.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Gate() { open_gate(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    bool ok() const { return fd_ >= 0; }
    void open_gate() {
        if (fd_ < 0) return;
        EXPECT_EQ(::write(fd_, "go\n", 3), 3);
        ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

TEST(RunProcess, ConcurrentRunsDoNotHoldEachOthersPipes) {
    testing::TempDir dir;
    fs::path ready = dir / "ready";
    fs::path go = dir / "go";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);

    // The first child reports which pipe its standard output is, then blocks until released.
    std::future<std::expected<ProcessResult, std::string>> blocked;
    Gate gate(go);
    ASSERT_TRUE(gate.ok());
    blocked = std::async(std::launch::async, [&] {
        return run_process(
            shell(R"(p=$(readlink /proc/$$/fd/1); echo "$p" > "$1"; read x < "$2"; echo released)",
                  {ready.string(), go.string()}));
    });
    std::string blocked_pipe;
    std::getline(std::ifstream(ready), blocked_pipe);
    ASSERT_EQ(blocked_pipe.rfind("pipe:", 0), 0u) << blocked_pipe;

    // While the first run waits on its pipes, a second run completes, and its child holds none
    // of them.
    auto second =
        run_ok(shell(R"(for f in /proc/$$/fd/*; do readlink "$f"; done 2>/dev/null; exit 0)"));
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_NE(second.stdout_bytes.find("pipe:"), std::string::npos) << second.stdout_bytes;
    EXPECT_EQ(second.stdout_bytes.find(blocked_pipe), std::string::npos) << second.stdout_bytes;

    gate.open_gate();
    auto first = blocked.get();
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->stdout_bytes, "released\n");
}

// The fields of /proc/PID/stat after the command name: state, parent, group, session, ...
std::vector<std::string> stat_fields(pid_t pid) {
    std::string line;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
    std::vector<std::string> fields;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

TEST(RunProcess, DetachedRunReturnsAtOnceAndTheChildIsReapedWhenItEnds) {
    testing::TempDir dir;
    fs::path ready = dir / "ready";
    fs::path go = dir / "go";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    Gate gate(go);
    ASSERT_TRUE(gate.ok());

    // The child tells its id and its standard streams, then waits to be released (holding the
    // gate open first, so the release cannot come before it listens): the run must not wait.
    ProcessRequest request = shell(
        R"sh(s=""; for fd in 0 1 2; do s="$s $(readlink /proc/$$/fd/$fd)"; done
             exec 3< "$2"; echo "$$$s" > "$1"; echo noise; echo more >&2; read x <&3)sh",
        {ready.string(), go.string()});
    request.detached = true;
    auto started = run_process(request);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(started->exit_code, 0);
    EXPECT_EQ(started->stdout_bytes, "");
    EXPECT_EQ(started->stderr_bytes, "");

    std::string report;
    std::getline(std::ifstream(ready), report);
    std::istringstream words(report);
    std::string pid_text;
    words >> pid_text;
    for (int fd = 0; fd <= 2; ++fd) {
        std::string stream;
        words >> stream;
        EXPECT_EQ(stream, "/dev/null") << fd;
    }
    const pid_t pid = std::stoi(pid_text);
    const auto fields = stat_fields(pid);
    ASSERT_GE(fields.size(), 4u);
    EXPECT_EQ(fields[3], pid_text) << "leads its own session";

    // Once it ends, nobody here waits for it, yet no zombie is left.
    gate.open_gate();
    const fs::path proc = "/proc/" + pid_text;
    for (int i = 0; i < 1000 && fs::exists(proc); ++i) ::usleep(10'000);
    EXPECT_FALSE(fs::exists(proc));
}

// The child leads a session of its own (its session and process group are its own id, and it has
// no controlling terminal), and is still waited for with its outputs captured.
TEST(RunProcess, ANewSessionIsTheChildsOwnAndItsOutputsAreStillCaptured) {
    // Its id, then its process group, session and terminal from /proc.
    const std::string script = R"sh(echo "$$ $(cut -d' ' -f5-7 /proc/$$/stat)"; echo e >&2)sh";
    for (const bool new_session : {false, true}) {
        ProcessRequest request = shell(script);
        request.new_session = new_session;
        const ProcessResult result = run_ok(request);
        std::istringstream words(result.stdout_bytes);
        long pid = 0, group = 0, session = 0, tty = -1;
        words >> pid >> group >> session >> tty;
        EXPECT_EQ(result.stderr_bytes, "e\n");
        if (new_session) {
            EXPECT_EQ(session, pid);
            EXPECT_EQ(group, pid);
            EXPECT_EQ(tty, 0);
        } else {
            EXPECT_EQ(session, static_cast<long>(::getsid(0)));
        }
    }
}

// The processes still running (not ended and waiting to be reaped) in the process group `group`.
std::vector<pid_t> live_members(pid_t group) {
    std::vector<pid_t> members;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto fields = stat_fields(static_cast<pid_t>(std::stol(name)));
        if (fields.size() > 2 && fields[2] == std::to_string(group) && fields[0] != "Z")
            members.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return members;
}

// Ending the groups ends each tool that hangs with all its group, whether it obeys SIGTERM or not,
// and whatever holds its outputs; afterwards nothing more starts in them.
TEST(ChildGroups, EndingEndsEveryGroupHeldAndStartsNoMore) {
    struct Case {
        const char* name;
        // Writes "LEADER MEMBER" to $1, then hangs.
        const char* script;
    };
    const std::vector<Case> cases = {
        {"a member that ignores SIGTERM, its outputs elsewhere",
         R"sh((trap '' TERM; exec sleep 100000) >/dev/null 2>&1 & echo "$$ $!" > "$1"; wait)sh"},
        {"a member that ignores SIGTERM and holds the outputs",
         R"sh((trap '' TERM; exec sleep 100000) & echo "$$ $!" > "$1"; wait)sh"},
        {"a leader that ignores SIGTERM",
         R"sh(trap '' TERM; sleep 100000 & echo "$$ $!" > "$1"; wait)sh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const fs::path ready = dir / "ready";
        ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
        ChildGroups groups;
        ProcessRequest request = shell(c.script, {ready.string()});
        request.groups = &groups;
        auto run = std::async(std::launch::async, [&] { return run_process(request); });
        pid_t leader = 0;
        pid_t member = 0;
        std::ifstream(ready) >> leader >> member;
        ASSERT_GT(leader, 0);
        ASSERT_GT(member, 0);
        EXPECT_EQ(stat_fields(member).at(2), std::to_string(leader)) << "one group";

        groups.end(std::chrono::milliseconds(300));
        auto ended = run.get();
        ASSERT_TRUE(ended.has_value()) << ended.error();
        EXPECT_EQ(ended->exit_code, -1);
        for (int i = 0; i < 1000 && !live_members(leader).empty(); ++i) ::usleep(10'000);
        EXPECT_EQ(live_members(leader), std::vector<pid_t>{});

        // Runs that name no groups go on; those that name these start nothing.
        EXPECT_EQ(run_ok(shell("exit 0")).exit_code, 0);
        ProcessRequest late = shell("touch \"$1\"", {(dir / "late").string()});
        late.groups = &groups;
        auto late_run = run_process(late);
        ASSERT_FALSE(late_run.has_value());
        EXPECT_EQ(late_run.error(), "Operation canceled");
        EXPECT_FALSE(fs::exists(dir / "late"));
    }
}

// A run with a time limit: a program that ends within it is waited for as any other; one that
// does not is ended with its whole group, whatever holds or has closed its outputs, and whether
// its outputs are captured or not.
TEST(RunProcess, ARunPastItsTimeLimitEndsTheProgramsGroup) {
    struct Case {
        const char* name;
        // Writes its id to $1, then goes on (with a member of its group, where it hangs).
        const char* script;
        std::chrono::milliseconds timeout;
        ChildOutput output = ChildOutput::kCapture;
        bool times_out = true;
    };
    using std::chrono::milliseconds;
    const std::vector<Case> cases = {
        {"ends in time", R"sh(echo "$$ $$" > "$1"; echo done)sh", milliseconds(120'000),
         ChildOutput::kCapture, false},
        {"hangs holding its outputs", R"sh(sleep 100000 & echo "$$ $!" > "$1"; wait)sh",
         milliseconds(200)},
        {"hangs, its outputs closed",
         R"sh(exec >/dev/null 2>&1; sleep 100000 & echo "$$ $!" > "$1"; wait)sh",
         milliseconds(200)},
        {"hangs, its outputs inherited", R"sh(sleep 100000 & echo "$$ $!" > "$1"; wait)sh",
         milliseconds(200), ChildOutput::kInherit},
        {"writes without end", R"sh(echo "$$ $$" > "$1"; while :; do echo y; done)sh",
         milliseconds(200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        ProcessRequest request = shell(c.script, {(dir / "ids").string()});
        request.timeout = c.timeout;
        request.output = c.output;
        const ProcessResult result = run_ok(request);
        EXPECT_EQ(result.timed_out, c.times_out);
        if (!c.times_out) {
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_EQ(result.stdout_bytes, "done\n");
            continue;
        }
        EXPECT_EQ(result.exit_code, -1);
        // A child ended before it could say its ids had no member to leave behind.
        pid_t leader = 0;
        std::ifstream(dir / "ids") >> leader;
        if (leader <= 0) continue;
        for (int i = 0; i < 1000 && !live_members(leader).empty(); ++i) ::usleep(10'000);
        EXPECT_EQ(live_members(leader), std::vector<pid_t>{});
    }
}

TEST(RunProcess, DetachedRunThatCannotStartFails) {
    ProcessRequest request{.program = "brindle-no-such-tool-xyz", .detached = true};
    auto started = run_process(request);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "No such file or directory");
}

TEST(RunBench, ReturnsStatusAndOutputsWithOverrides) {
    testing::TempHome home;
    auto run = testing::run_bench({"brindle-no-such-command"}, {{"HOME", home.path().string()}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("unknown command: brindle-no-such-command\n"), std::string::npos);
}

}  // namespace
}  // namespace brindle::platform
