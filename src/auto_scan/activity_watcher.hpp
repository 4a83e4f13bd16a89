#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "auto_scan/coordinator.hpp"
#include "platform/runtime.hpp"
#include "scan_cache/state.hpp"

namespace brindle::auto_scan {

// How the activity watcher learns the user's idle seconds and how often it asks.
struct ActivityWatch {
    std::function<std::uint64_t()> idle_seconds;  // `power::idle_seconds` when empty
    std::chrono::milliseconds period{1000};
};

// The body of the user-activity watcher of one background drain: sleeps one period, then ends
// when no drain runs, the drain turned committed or `generation` is no longer the coordinator's;
// while the cancel flag is already set it only waits for the next check; otherwise it asks for
// the idle time and, at 1 s or less, sets the cancel flag and ends. Returns whether it set the
// flag. Blocks until it ends.
bool watch_user_activity(scan_cache::AppScanState& state, const AutoScanCoordinator& coordinator,
                         std::uint64_t generation, const ActivityWatch& watch = {});

// Starts `watch_user_activity` on a thread of `start` (a detached one unless told otherwise),
// which holds its own references to the results and the coordinator. A thread that cannot be
// started ends the process with "failed to spawn thread".
void spawn_hid_cancel(std::shared_ptr<scan_cache::AppScanState> state,
                      std::shared_ptr<AutoScanCoordinator> coordinator, std::uint64_t generation,
                      ActivityWatch watch = {},
                      const platform::ThreadStarter& start = platform::start_detached_thread);

}  // namespace brindle::auto_scan
