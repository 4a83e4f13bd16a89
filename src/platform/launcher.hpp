#pragma once

// Starts an application as a new instance with given arguments, the way `open -na APP --args ...`
// does on the desktop the system was made for. `open` is never run here: on this platform it can
// be an unrelated console program. The application's own program is started instead.

#include <expected>
#include <span>
#include <string>

namespace brindle::platform {

// Why an application could not be started: what was tried (the program, or the application
// when nothing stands for it here) and the system's error text for it.
struct LaunchFailure {
    std::string tried;
    std::string error;
};

// Starts the application named by its bundle path (such as "/Applications/Firefox.app") as a new
// instance, handing it `args` exactly, and returns without waiting for it to finish: the exit
// status of the launch, 0 once the application runs. Known browsers start their own program
// looked up on `PATH` (`google-chrome`, `microsoft-edge`, `brave-browser`, `vivaldi`, `chromium`,
// `opera`, `firefox`) detached through `run_process`; any other application has no program here
// and fails with "No such file or directory" naming the bundle. Safe from several threads.
std::expected<int, LaunchFailure> launch_application(const std::string& bundle,
                                                     std::span<const std::string> args);

}  // namespace brindle::platform
