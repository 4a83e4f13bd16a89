// brindle_test_session COMMAND [ARG...]: runs the command with a home, XDG folders, a runtime
// folder and a temporary folder of its own (fresh folders in one new folder under the temporary
// folder), ends whatever it left running, then removes that folder. What the desktop's tests run
// under: the X server, the session bus and the services it starts, and the web view's helper
// processes write where they are told and may outlive the command that started them, and none of
// it lands in the caller's folders. Exits with the command's status; 1 when the command could not
// be started, a signal ended it, or the folder could not be made or removed.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "platform/remove_tree.hpp"

namespace {

namespace fs = std::filesystem;

// How long what the command left running has to end once told to, before it is killed.
constexpr unsigned kEndSeconds = 30;

volatile sig_atomic_t deadline_passed = 0;

// This process's children: with this process their subreaper, every process the command left
// behind, however deep it was started.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid = 0; list >> pid;) found.push_back(pid);
    }
    return found;
}

// Asks every process left behind to end, waits for each (and for those they leave in turn), and
// kills what still runs once `kEndSeconds` have passed.
void end_left_behind() {
    struct sigaction on_alarm {};
    on_alarm.sa_handler = [](int) { deadline_passed = 1; };
    ::sigaction(SIGALRM, &on_alarm, nullptr);  // no SA_RESTART: the wait below is interrupted
    ::alarm(kEndSeconds);
    std::set<pid_t> told;
    for (;;) {
        const std::vector<pid_t> left = children();
        if (left.empty()) break;
        for (const pid_t pid : left) {
            if (told.insert(pid).second) ::kill(pid, SIGTERM);
            if (deadline_passed) ::kill(pid, SIGKILL);
        }
        if (::waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) break;
    }
    ::alarm(0);
}

int fail(const std::string& text) {
    std::fprintf(stderr, "brindle_test_session: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brindle;
    if (argc < 2) return fail("usage: brindle_test_session COMMAND [ARG...]");
    // Whatever the command starts and leaves comes to this process when its parent ends.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        return fail(std::string("cannot collect what the command leaves: ") + std::strerror(errno));
    // A Ctrl-C reaches the whole process group: the command ends, and this process then cleans.
    struct sigaction keep_going {};
    keep_going.sa_handler = [](int) {};
    ::sigaction(SIGINT, &keep_going, nullptr);

    std::error_code ec;
    const fs::path parent = fs::temp_directory_path(ec);
    if (ec) return fail("no temporary folder: " + ec.message());
    std::string pattern = (parent / "brindle-session-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return fail("cannot make " + pattern + ": " + std::strerror(errno));
    const fs::path root = pattern;
    std::vector<platform::EnvOverride> env;
    for (const auto& [variable, folder] :
         {std::pair{"HOME", "home"}, std::pair{"XDG_CONFIG_HOME", "config"},
          std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_DATA_HOME", "data"},
          std::pair{"XDG_STATE_HOME", "state"}, std::pair{"XDG_RUNTIME_DIR", "runtime"},
          std::pair{"TMPDIR", "tmp"}}) {
        const fs::path made = root / folder;
        if (::mkdir(made.c_str(), 0700) != 0)
            return fail("cannot make " + made.string() + ": " + std::strerror(errno));
        env.push_back({variable, made.string()});
    }

    const auto ran = platform::run_process({.program = argv[1],
                                            .args = std::vector<std::string>(argv + 2, argv + argc),
                                            .env = std::move(env),
                                            .output = platform::ChildOutput::kInherit});
    end_left_behind();

    int status = 0;
    if (!ran) {
        status = fail(std::string("cannot run ") + argv[1] + ": " + ran.error());
    } else if (ran->exit_code < 0) {
        status = fail(std::string(argv[1]) + " was ended by a signal");
    } else {
        status = ran->exit_code;
    }
    const platform::Fd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int removed =
        parent_fd.ok() ? platform::remove_tree(parent_fd.get(), root.filename().string()) : errno;
    if (removed != 0)
        status = fail("cannot remove " + root.string() + ": " + std::strerror(removed));
    return status;
}
