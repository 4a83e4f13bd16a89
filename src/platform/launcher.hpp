#pragma once

// What `open` does on the desktop the system was made for: starting an application as a new
// instance with given arguments (`open -na APP --args ...`), revealing an item in the file
// manager (`open -R PATH`) and opening an address (`open ADDRESS`). `open` is never run here: on
// this platform it can be an unrelated console program. An application's own program, the file
// manager's bus interface or `gio open` stands in, always with an argument vector.

#include <chrono>
#include <expected>
#include <span>
#include <string>
#include <string_view>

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

// The program that opens an address with the desktop's default handler, looked up on `PATH`.
inline constexpr std::string_view kOpenerProgram = "gio";

// How long the file manager may take to answer, connecting to the bus included.
inline constexpr std::chrono::milliseconds kFileManagerTimeout{5000};

// How an opening ended: the opener's exit status (-1 when a signal ended it; 0 as well when the
// file manager took the item), or why it could not be started.
using OpenOutcome = std::expected<int, std::string>;

// Shows the item at the absolute `path`, taken as it is (no expansion, no existence test), in
// the file manager: org.freedesktop.FileManager1.ShowItems on the session bus with the item's
// `file://` URI (every byte that needs it percent-encoded), the bus starting a file manager when
// none runs; when none answers within `kFileManagerTimeout`, `gio open` on the URI of the item's
// parent folder, waited for with this process's standard streams. The item itself is never
// opened. Fails with "not an absolute path" for a relative path (nothing runs), "Invalid
// argument" for a path holding a NUL, or the system's text when `gio` cannot be started.
OpenOutcome reveal_in_file_manager(std::string_view path);

// `gio open` with `address` as its one argument, waited for with this process's standard
// streams; fails with the system's text when it cannot be started, and with "Invalid argument"
// for an address that `gio` would read as an option (a leading "-").
OpenOutcome open_address(std::string_view address);

}  // namespace brindle::platform
