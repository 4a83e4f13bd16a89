#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "auto_scan/coordinator.hpp"
#include "manifest/assets.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"
#include "scan_cache/state.hpp"
#include "shell/window.hpp"

// Start-up: where the core, the desktop framework and the background work meet. `run` makes the
// shared objects, fills the results from disk and hands everything to the framework, whose event
// loop calls `setup_app` once the window exists. Nothing here names the framework: the desktop
// layer implements `Framework`, tests a recording fake.
namespace brindle::app {

// The framework's plugins, in the order `run` registers them: opening addresses, the
// self-updater, exit and restart for the page.
inline constexpr std::array<std::string_view, 3> kPlugins = {"opener", "updater", "process"};

inline constexpr std::string_view kScanCacheLoadPrefix = "scan cache load: ";
inline constexpr std::string_view kRunFailedPrefix = "error while running Brindle: ";
inline constexpr std::string_view kMenuOpenText = "Open Brindle";
inline constexpr std::string_view kMenuQuitText = "Quit";
inline constexpr std::string_view kInitialTooltip = "Brindle";
// A failed start-up outside the loop, as a failed assertion of the framework ends a process.
inline constexpr int kStartupFailureStatus = 101;

// What the event loop reports to the run-event callback.
enum class RunEvent : std::uint8_t { Ready, Reopen, ExitRequested, Exit };

using CommandDispatcher = std::function<void(const platform::AppHandle& app, std::string name,
                                             std::string args_json, platform::CommandReply reply)>;
using WindowEventHandler = std::function<void(
    const platform::AppHandle& app, platform::Window& window, platform::WindowEvent& event)>;
using SetupHook = std::function<platform::Outcome<void>(const platform::AppHandle& app)>;
using RunEventHandler = std::function<void(const platform::AppHandle& app, RunEvent event)>;

// Everything `run` registers with the framework before the application is built.
struct AppBuilder {
    // Plugin names in registration order.
    std::vector<std::string> plugins{};
    // The program's managed state: the results, then the coordinator.
    platform::ManagedState state{};
    WindowEventHandler on_window_event{};
    // Called once on the main thread when the loop is ready and the window `main` exists; an
    // error stops the application with status 1 after the framework has reported it.
    SetupHook setup{};
    CommandDispatcher dispatcher{};
};

// The desktop framework as start-up uses it.
class Framework {
  public:
    virtual ~Framework() = default;
    // Builds the application from `builder` and `context` and runs its event loop on the calling
    // (main) thread, calling `on_run_event` with each run event; returns the loop's exit status,
    // or the framework's error when the application cannot be built.
    virtual std::expected<int, std::string> run(AppBuilder builder,
                                                std::shared_ptr<const manifest::AppContext> context,
                                                RunEventHandler on_run_event) = 0;
};

// The background work `setup_app` starts, in its order; the defaults are the program's own.
struct SetupServices {
    std::function<void(const platform::AppHandle& app,
                       std::shared_ptr<scan_cache::AppScanState> state,
                       std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator)>
        spawn_auto_scan_loop{};
    std::function<void(std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator)>
        spawn_fs_watch{};
    // Applies the status item's icon and tooltip once on the calling thread, then starts the
    // monitor's thread.
    std::function<void(const platform::AppHandle& app)> spawn_disk_monitor{};
};

// The application's own: the auto-scan loop asking the main thread whether the window is
// visible, the file-system watch and the disk monitor.
SetupServices default_services();

struct RunOptions {
    SetupServices services = default_services();
    // How the process ends once the loop has ended, or start-up has failed: `end_process`, so
    // that no stored file is cut and no static object is torn down under a running thread.
    std::function<void(int status)> end_process{};
    // Builds the context; empty: on a thread of its own with an 8 MiB stack
    // (`build_app_context_on_thread`).
    std::function<manifest::AppContext(manifest::AssetTable assets)> build_context{};
};

// The application's two-item menu: "Open Brindle", then "Quit".
platform::Menu tray_menu();

// The status item `setup_app` builds, its handlers bound to `shared`.
platform::StatusItemSpec tray_spec(const shell::SharedScan& shared);

// The setup hook. Main thread. Makes the process an accessory (a failure is ignored), builds
// the menu and the status item (their failure is the hook's error, and nothing after it runs),
// gives the window `main` its chrome when it exists, then starts the auto-scan loop, the watch
// and the disk monitor in that order; the monitor has set the item's tooltip before it returns.
platform::Outcome<void> setup_app(const platform::AppHandle& app, const shell::SharedScan& shared,
                                  const SetupServices& services);

// The run-event callback: nothing is prevented and nothing is shown for any event.
void on_run_event(const platform::AppHandle& app, RunEvent event);

// Starts the application over `framework` with the interface's files `assets` and runs it until
// its event loop ends; then ends the process with the loop's status through
// `options.end_process`. Writes "scan cache load: " and the error on standard error when the
// stored results cannot be read, and starts with none. A framework that cannot build the
// application ends the process with "error while running Brindle: " and the error, status 101.
// Returns (the status) only when `options.end_process` does.
int run(Framework& framework, manifest::AssetTable assets, RunOptions options = {});

}  // namespace brindle::app
