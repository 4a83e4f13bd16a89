#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "manifest/context.hpp"
#include "platform/desktop.hpp"
#include "platform/runtime.hpp"
#include "platform/updater/restart.hpp"

namespace brindle::platform::updater {
class Updater;
}

// The desktop seam on GTK 3 and WebKitGTK: the main loop, the window `main` with its web view,
// the `brindle:` scheme serving the embedded assets, the content lock and the native half of the
// page bridge. Nothing in this header names GTK; the layer's objects have headers of their own.
namespace brindle::gtk {

// A command's answer: the value as JSON text, or the plain error text.
using CommandResult = platform::CommandResult;

// Answers one command, once, from any thread; the answer leaves after every event emitted
// before it. A reply dropped unanswered answers "command <name> gave no reply".
using CommandReply = platform::CommandReply;

// Where the page's own commands go: the name, the argument object as JSON text and the reply.
// Runs on the main thread; a synchronous command answers before it returns.
using CommandDispatcher = std::function<void(const platform::AppHandle& app, std::string name,
                                             std::string args_json, CommandReply reply)>;

struct DesktopOptions {
    // The application's context; the layer keeps it for the life of the desktop.
    std::shared_ptr<const manifest::AppContext> context{};
    CommandDispatcher dispatcher{};
    std::shared_ptr<platform::Runtime> runtime{};
    // The program's managed state, carried by every handle the layer gives out.
    platform::ManagedState state{};
    // Where the web view keeps the page's storage; empty for the XDG data home's folder named
    // after the application's identifier.
    std::filesystem::path data_dir{};
    // Called once on the main thread when the window exists (hidden, start page loading). An
    // error stops the application: the layer writes "setup failed: " and the error on standard
    // error, and `run_application` returns 1 without running the loop.
    std::function<platform::Outcome<void>(const platform::AppHandle& app)> setup{};
    // Called on the main thread at each activation after setup, a second launch's included,
    // after the status item has had its say.
    std::function<void(const platform::AppHandle& app)> activated{};
    // What the process was started as: what a restart runs and the file an update replaces.
    // `run_application` records it from its arguments when it is empty; a desktop without one
    // answers the restart and the updater's operations "not supported".
    std::optional<platform::updater::ProcessImage> process_image{};
    // The self-updater; empty: one configured by the context's manifest for `process_image`.
    std::shared_ptr<platform::updater::Updater> updater{};
    // How long the status item waits for a desktop host before it falls back (see
    // `StatusItemOptions`).
    std::chrono::milliseconds status_host_wait{2000};
};

// Opens the X display GTK draws on (XWayland under Wayland), once per process; the error names
// the display that could not be opened. `run_application` would otherwise meet the failure
// inside GTK, which reports it in its own words and ends the process with status 1.
std::expected<void, std::string> open_display();

// The desktop entry's actions, `brindle --open` and `brindle --quit` (`app::read_command_line`):
// the actions of the same names that the running instance exports on the session bus.
inline constexpr const char* kOpenActionName = "open";
inline constexpr const char* kQuitActionName = "quit";

// Runs the application's main loop, a single instance per session: a second launch hands its
// activation to the first and returns 0 printing nothing; the first opens its window as the
// status item's `open` does (see `GtkStatusItem::relaunched`).
// The instance's actions `open` and `quit` choose the status item's menu items of those names.
// A launch whose one argument is `--open` or `--quit` activates that action in the running
// instance and returns 0; with none running, `--quit` returns 0 having built nothing, and
// `--open` runs the application and opens its window once it is set up. Any other command line
// counts as an ordinary launch here: the executable refuses it before it gets this far. Returns
// the loop's exit status, or 1 when the setup hook failed.
int run_application(DesktopOptions options, int argc, char** argv);

// "Quit" from outside: asks the instance that holds `identifier` on the session bus to run its
// action `quit` and waits for its answer, which it sends before it ends. Needs no display and
// builds nothing; 0 once that instance has answered or gone, and also when none runs or there is
// no session bus. Any other failure is reported on standard error, status 1.
int quit_running_instance(std::string_view identifier);

// Lets go of the session-bus name that makes this process the application's single instance, so
// that a process started in its place (a restart) takes it rather than handing its activation
// to this one. Waits for the bus's answer; nothing when no application is registered. Any thread.
void release_single_instance();

// The text a page gets for a platform operation outside the window's permission set.
std::string permission_error_text(std::string_view operation);

// The exit status of an application whose setup hook failed.
inline constexpr int kSetupFailedStatus = 1;
inline constexpr std::string_view kSetupFailedPrefix = "setup failed: ";

}  // namespace brindle::gtk
