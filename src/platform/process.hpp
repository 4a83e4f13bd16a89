#pragma once

// The one way the system starts a child process. A program gets an argument vector, never a
// shell line, so nothing from data is ever parsed by a shell on the way.
//
// Used for command-line tools (`ps`, `mdls`, `ioreg`, `osascript`, `open`) and for the user's login
// shell that runs package-store maintenance. Safe to call from several threads at once: every
// descriptor a run opens is close-on-exec, and a child receives no descriptor besides its three
// standard streams, so a child started by one run never holds another run's pipes open.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brindle::platform {

class ChildGroups;

// What becomes of the child's standard output and standard error. Standard input is always the
// null device, so a read sees end of file at once and a child can never wait on a terminal.
enum class ChildOutput {
    // Both streams are collected into the result, read together so that neither can fill up
    // and stall the child while the other is being read.
    kCapture,
    // Both streams are this process's own; the result's outputs stay empty.
    kInherit,
};

// One change to the environment the child receives: `value` sets `name`, no value removes it.
// This process's own environment is never touched.
struct EnvOverride {
    std::string name;
    std::optional<std::string> value{};
};

// A program to run and how to run it.
struct ProcessRequest {
    // A path (anything with a `/`), or a bare name looked up on the child's `PATH` (the default
    // search path `/bin:/usr/bin` when it has none). Also passed as the child's first argument.
    std::string program{};
    // The arguments after the program name, passed exactly as they are.
    std::vector<std::string> args{};
    // The child's working directory; this process's own when absent.
    std::optional<std::filesystem::path> working_dir{};
    // Applied in order over the inherited environment; a later entry for a name wins.
    std::vector<EnvOverride> env{};
    ChildOutput output = ChildOutput::kCapture;
    // Start the program and return as soon as it runs, for a program that lives on its own (an
    // application being launched): its three standard streams are the null device whatever
    // `output` says, it leads a session of its own so that no terminal or process group ties it
    // to this process, and a thread of this process reaps it whenever it ends, so it never stays
    // a zombie. The result then holds exit status 0 and no outputs.
    bool detached = false;
    // Start the program as the leader of a session of its own, without a controlling terminal:
    // an interactive shell then never takes over the terminal this process was started from (it
    // would make itself the terminal's foreground), and the terminal's signals (Ctrl-C) do not
    // reach it. Its outputs are captured or inherited as `output` says.
    bool new_session = false;
    // The groups a waited run's child is held in (`child_groups()` for the application's own):
    // the child leads a session of its own as with `new_session`, and `ChildGroups::end` ends its
    // whole process group while the run waits for it. A detached run's child is never held.
    ChildGroups* groups = nullptr;
    // How long a waited run lets the program take: the child leads a session of its own as with
    // `new_session`, and once this has passed without its end its whole process group gets
    // SIGKILL and the run returns without waiting for the streams to close (the result then
    // says `timed_out`). None: as long as it takes.
    std::optional<std::chrono::milliseconds> timeout{};
};

// How a started program ended and what it wrote.
struct ProcessResult {
    // The exit status when the program exited, -1 when a signal ended it. 127 is an ordinary
    // status here (a shell whose command was not found), never a failure to start.
    int exit_code = 0;
    // The bytes written to standard output and standard error, complete and unchanged.
    std::string stdout_bytes;
    std::string stderr_bytes;
    // The run's `timeout` passed and its process group was killed (`exit_code` is then -1).
    bool timed_out = false;

    // The outputs as valid UTF-8, each invalid sequence replaced by U+FFFD (`text::lossy_utf8`).
    std::string stdout_text() const;
    std::string stderr_text() const;
};

// Starts the program, collects its outputs (when captured) and waits for it to end, however long
// that takes unless the request sets a `timeout`; interrupted waits are resumed. A detached run
// returns once the program runs. Fails, with only the system's error text (such as "No such file or
// directory"), when the program cannot be started, the working directory cannot be entered, the
// child cannot be waited for, or a detached child's reaper thread cannot be started; in all but the
// third case nothing has run. A program, argument or variable holding a NUL byte, or a variable
// name that is empty or holds
// `=`, fails with "Invalid argument". A waited run ends only after both output streams are
// closed, so a grandchild that keeps them open holds the run.
std::expected<ProcessResult, std::string> run_process(const ProcessRequest& request);

// The process groups of children that end with the application: each run that names these
// groups starts its program as the leader of a session (and so a group) of its own, and the
// group is held here from the start until the run has seen its leader end, which it waits for
// before it lets the leader's id go. Ending them is safe at any moment: while a group is held its
// leader's id cannot be taken by another process. Safe from any thread.
class ChildGroups {
  public:
    ChildGroups() = default;
    ChildGroups(const ChildGroups&) = delete;
    ChildGroups& operator=(const ChildGroups&) = delete;

    // Sends SIGTERM to every group held, waits up to `grace` for their runs to see their leaders
    // end, then sends SIGKILL to every group still held. A group whose leader ends during this
    // gets SIGKILL as its run lets it go, so a member that ignored SIGTERM goes with it. From the
    // first call on, a run that names these groups fails with "Operation canceled" and starts
    // nothing.
    void end(std::chrono::milliseconds grace);

  private:
    friend std::expected<ProcessResult, std::string> run_process(const ProcessRequest& request);

    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<pid_t> leaders_;
    bool ending_ = false;
};

// The application's own groups, which `end_process` ends.
ChildGroups& child_groups();

// How long `end_process` gives the groups after SIGTERM before SIGKILL.
inline constexpr std::chrono::milliseconds kChildGroupGrace{2000};

}  // namespace brindle::platform
