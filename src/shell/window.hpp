#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "auto_scan/coordinator.hpp"
#include "platform/desktop.hpp"
#include "scan_cache/state.hpp"

namespace brindle::shell {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kStatusItemId = "brindle-tray";
// How long after losing the focus the window hides unless it has the focus again.
inline constexpr std::chrono::milliseconds kBlurDelay{160};

// The two shared objects a show reads to decide about a drain.
struct SharedScan {
    std::shared_ptr<scan_cache::AppScanState> state;
    std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator;
};

// Fits the window "main" to a work area and places it: under the status item on the item's
// monitor when the item's rectangle is known, the item's gap from the panel when only the point
// of a click on it is, and otherwise in the top-right corner of the monitor under the pointer
// (without a work area it keeps its size). Then shows, unminimizes and focuses it, dropping each
// failure; then, with or without a window, asks for a committed drain when there are no results
// or changes wait. Main thread; holds no lock while it talks to the desktop, and takes the
// results' lock and the queue's one after the other.
void show_main_window(const platform::AppHandle& app, const SharedScan& shared);

// Hides the window "main" when it is visible, else shows it (`show_main_window`); does nothing
// without a window. Main thread.
void toggle_main_window(const platform::AppHandle& app, const SharedScan& shared);

// The window-event handler, for the window "main" only: a close request is prevented and the
// window hidden; a focus loss hides the window `kBlurDelay` later unless it has the focus then
// (each loss schedules its own check; none is cancelled); a change of the monitors or their work
// areas while the window is visible fits and places it again as a show does. Main thread.
void on_main_window_event(const platform::AppHandle& app, platform::Window& window,
                          platform::WindowEvent& event);

}  // namespace brindle::shell
