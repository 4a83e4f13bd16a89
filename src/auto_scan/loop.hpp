#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "auto_scan/coordinator.hpp"
#include "auto_scan/drain.hpp"
#include "events/sink.hpp"
#include "scan_cache/state.hpp"

namespace brindle::auto_scan {

// Asks the windowing event loop whether the window labelled "main" is visible: posts the
// question and returns at once; the answer is given later, on any thread, through `answer`
// (true when visible). A question that is never answered is allowed.
using VisibilityQuestion = std::function<void(std::function<void(bool visible)> answer)>;

// What the auto-scan loop is handed; the defaults are the application's own.
struct LoopOptions {
    // Not set: the window counts as hidden.
    VisibilityQuestion main_window_visible;
    // How long the loop waits for the window's answer; no answer by then counts as hidden.
    std::chrono::milliseconds visibility_timeout{1000};
    // The user's idle seconds; `power::idle_seconds` when empty.
    std::function<std::uint64_t()> idle_seconds;
    std::chrono::milliseconds tick{2000};
    // Handed to every drain the loop runs.
    DrainOptions drain;
};

// The auto-scan loop on the calling thread, until `stop` is requested (never, in the
// application): a tick every `tick`, sleeping first. A tick with no drain running runs a pending
// committed drain; otherwise it reads the configuration, the time since the last drain, the
// window's visibility, the idle time and whether changes wait, every time, and starts a
// background drain when automatic scanning is on, changes wait, the window is hidden, the user
// has been idle long enough and the interval since the last drain has passed (or none ran yet).
// Each drain runs on a fresh thread set to its class (background or utility), which the loop
// joins, so the loop's own priority never changes.
void run_auto_scan_loop(std::shared_ptr<events::EventSink> sink,
                        std::shared_ptr<scan_cache::AppScanState> state,
                        std::shared_ptr<AutoScanCoordinator> coordinator,
                        const LoopOptions& options, std::stop_token stop = {});

// Starts `run_auto_scan_loop` on a detached thread of its own that lives as long as the
// process. A thread that cannot be started ends the process with "failed to spawn thread".
void spawn_auto_scan_loop(std::shared_ptr<events::EventSink> sink,
                          std::shared_ptr<scan_cache::AppScanState> state,
                          std::shared_ptr<AutoScanCoordinator> coordinator,
                          LoopOptions options = {});

// Answers the user opening the window: sends `auto_scan_started`, marks a committed drain as
// requested, and unless a drain already runs (which then serves the request) starts one on a
// detached thread of its own at the utility class. Returns without waiting.
void request_committed_drain(std::shared_ptr<events::EventSink> sink,
                             std::shared_ptr<scan_cache::AppScanState> state,
                             std::shared_ptr<AutoScanCoordinator> coordinator,
                             DrainOptions options = {});

}  // namespace brindle::auto_scan
