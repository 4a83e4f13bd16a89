/*
 * Runs the auto-scan loop and the drains it and user requests start. A loop thread wakes every
 * `options.tick` and on each wake runs either a committed drain left pending by
 * `request_committed_drain` or a background drain. A background drain runs only when the
 * configuration, idle time, window visibility, queue and time since the last drain all allow it.
 * Each loop drain runs on its own thread while the loop waits for it. Anyone starting a drain must
 * first win the exchange on `coordinator->running`, which the drain clears at its end; whoever
 * loses the exchange starts nothing.
 */
#include "auto_scan/loop.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "config/config.hpp"
#include "platform/clock.hpp"
#include "platform/thread_priority.hpp"
#include "power/idle.hpp"

namespace brindle::auto_scan {

namespace {

using Clock = std::chrono::steady_clock;

// Reached only when a thread could not be started; the process ends here.
[[noreturn]] void spawn_failed() {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
}

// Runs one drain on a fresh thread at `cls` and waits for it.
void run_drain_on_fresh_thread(platform::ThreadClass cls,
                               const std::shared_ptr<events::EventSink>& sink,
                               const std::shared_ptr<scan_cache::AppScanState>& state,
                               const std::shared_ptr<AutoScanCoordinator>& coordinator,
                               bool background, const DrainOptions& options) {
    try {
        // Capturing by reference works because `join` returns only after the drain ends, so the
        // loop stays blocked for the whole drain.
        std::thread([&] {
            (void)platform::set_thread_class(cls);
            run_drain(sink, state, coordinator, background, options);
        }).join();
    } catch (const std::system_error&) {
        // `std::thread`'s constructor throws `std::system_error` when no thread can be made.
        spawn_failed();
    }
}

// The answer to one visibility question; shared with the answer callback, which may come late
// or never.
struct Answer {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<bool> visible;
};

bool ask_visible(const LoopOptions& options) {
    if (!options.main_window_visible) return false;
    // The callback holds its own reference to the answer, so one that fires after the wait timed
    // out still writes to live memory.
    auto answer = std::make_shared<Answer>();
    try {
        options.main_window_visible([answer](bool visible) {
            std::lock_guard lock(answer->mutex);
            answer->visible = visible;
            answer->ready.notify_all();
        });
    } catch (...) {
        // A callback that throws counts as not visible.
        return false;
    }
    std::unique_lock lock(answer->mutex);
    // The predicate covers spurious wakeups; a timeout with no answer reads as not visible.
    answer->ready.wait_for(lock, options.visibility_timeout,
                           [&] { return answer->visible.has_value(); });
    return answer->visible.value_or(false);
}

}  // namespace

void run_auto_scan_loop(std::shared_ptr<events::EventSink> sink,
                        std::shared_ptr<scan_cache::AppScanState> state,
                        std::shared_ptr<AutoScanCoordinator> coordinator,
                        const LoopOptions& options, std::stop_token stop) {
    while (platform::sleep_unless_stopped(options.tick, stop)) {
        if (coordinator->running.load(std::memory_order_acquire)) continue;

        // Catches a request that came while a drain was ending: that drain had already cleared
        // `committed_pending`, and the request lost the exchange on `running`, so it started
        // nothing.
        if (coordinator->committed_pending.exchange(false, std::memory_order_acq_rel)) {
            if (coordinator->running.exchange(true, std::memory_order_acq_rel)) continue;
            run_drain_on_fresh_thread(platform::ThreadClass::Utility, sink, state, coordinator,
                                      false, options.drain);
            continue;
        }

        // Every step below runs on every such tick, whatever the earlier ones found.
        auto config = config::read_app_config();
        // An unreadable configuration skips the whole tick.
        if (!config) continue;
        std::optional<std::uint64_t> since_last;
        {
            auto last = coordinator->last_drain.lock();
            if (*last)
                since_last = static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - **last)
                        .count());
        }
        const bool visible = ask_visible(options);
        const std::uint64_t idle =
            options.idle_seconds ? options.idle_seconds() : power::idle_seconds();
        const bool queue_empty = coordinator->queue.empty();

        // With an interval of 600 and a last drain 450 s ago, the drain is not due; with no drain
        // yet, it is always due.
        const bool due = !since_last || *since_last >= config->auto_scan_interval_seconds;
        // The exchange comes last, so `running` is claimed only when the drain will start.
        if (idle >= config->auto_scan_idle_seconds && config->auto_scan_enabled && !visible &&
            !queue_empty && due &&
            !coordinator->running.exchange(true, std::memory_order_acq_rel)) {
            run_drain_on_fresh_thread(platform::ThreadClass::Background, sink, state, coordinator,
                                      true, options.drain);
        }
    }
}

void spawn_auto_scan_loop(std::shared_ptr<events::EventSink> sink,
                          std::shared_ptr<scan_cache::AppScanState> state,
                          std::shared_ptr<AutoScanCoordinator> coordinator, LoopOptions options) {
    try {
        // The detached loop keeps its own copies of the shared pointers, so the results and
        // coordinator live as long as it does.
        std::thread([sink = std::move(sink), state = std::move(state),
                     coordinator = std::move(coordinator), options = std::move(options)] {
            run_auto_scan_loop(sink, state, coordinator, options);
        }).detach();
    } catch (const std::system_error&) {
        spawn_failed();
    }
}

void request_committed_drain(std::shared_ptr<events::EventSink> sink,
                             std::shared_ptr<scan_cache::AppScanState> state,
                             std::shared_ptr<AutoScanCoordinator> coordinator,
                             DrainOptions options) {
    sink->emit("auto_scan_started", "null");
    coordinator->committed_pending.store(true, std::memory_order_release);
    // Setting `committed` before the claim lets a drain that is already running see it and answer
    // with `scan_complete`.
    coordinator->committed.store(true, std::memory_order_release);
    // A lost exchange leaves the request to the running drain or, through `committed_pending`, to
    // the loop.
    if (coordinator->running.exchange(true, std::memory_order_acq_rel)) return;
    const platform::ThreadStarter start =
        options.start_thread ? options.start_thread : platform::start_detached_thread;
    auto started = start([sink = std::move(sink), state = std::move(state),
                          coordinator = std::move(coordinator), options = std::move(options)] {
        (void)platform::set_thread_class(platform::ThreadClass::Utility);
        run_drain(sink, state, coordinator, false, options);
    });
    if (!started) spawn_failed();
}

}  // namespace brindle::auto_scan
