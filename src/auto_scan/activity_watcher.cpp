#include "auto_scan/activity_watcher.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "power/idle.hpp"

namespace brindle::auto_scan {

namespace {

// Input within this many seconds counts as the user being back.
constexpr std::uint64_t kActiveBelowOrAt = 1;

}  // namespace

bool watch_user_activity(scan_cache::AppScanState& state, const AutoScanCoordinator& coordinator,
                         std::uint64_t generation, const ActivityWatch& watch) {
    for (;;) {
        std::this_thread::sleep_for(watch.period);
        if (!coordinator.running.load(std::memory_order_acquire) ||
            coordinator.committed.load(std::memory_order_acquire) ||
            coordinator.drain_generation.load(std::memory_order_acquire) != generation)
            return false;
        if (state.cancel.load(std::memory_order_acquire)) continue;
        const std::uint64_t idle =
            watch.idle_seconds ? watch.idle_seconds() : power::idle_seconds();
        if (idle <= kActiveBelowOrAt) {
            state.cancel.store(true, std::memory_order_release);
            return true;
        }
    }
}

void spawn_hid_cancel(std::shared_ptr<scan_cache::AppScanState> state,
                      std::shared_ptr<AutoScanCoordinator> coordinator, std::uint64_t generation,
                      ActivityWatch watch, const platform::ThreadStarter& start) {
    auto started = start([state = std::move(state), coordinator = std::move(coordinator),
                          generation, watch = std::move(watch)] {
        watch_user_activity(*state, *coordinator, generation, watch);
    });
    if (!started) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

}  // namespace brindle::auto_scan
