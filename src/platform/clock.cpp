/*
 * Reads the clocks that measuring relies on: the wall clock shifted by a test's step, the coarse
 * clock that stamps file changes, and a reference pairing the wall clock with the boot clock and
 * the boot id. The step and a substituted boot id are process-wide state that `ScopedClockStep`
 * writes and `measure_clock_ns`, `measuring_start_ns` and `clock_reference` read. The step is
 * atomic because every measurement reads it, while the boot id sits behind a mutex. The file-clock
 * readers fall back to the system clock's whole seconds when the coarse clock cannot be read.
 */
#include "platform/clock.hpp"

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/files.hpp"

namespace brindle::platform {
namespace {

// Nanoseconds since the given clock's own origin; 0 when the clock cannot be read.
std::int64_t clock_ns(clockid_t clock) {
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) return 0;
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A test's step of the wall clock, and the boot id it says the machine started under.
std::atomic<std::int64_t> clock_step_ns{0};
// Guards only `stepped_boot_id`; the step itself is atomic.
std::mutex boot_id_mutex;
std::optional<std::string> stepped_boot_id;

// Read once, on the first call, and kept for the process; trailing newlines and spaces are
// trimmed, and an unreadable file gives an empty id.
const std::string& system_boot_id() {
    static const std::string id = [] {
        auto text = read_file("/proc/sys/kernel/random/boot_id", 256);
        if (!text) return std::string();
        while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
        return std::move(*text);
    }();
    return id;
}

}  // namespace

std::int64_t now_unix_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t file_clock_unix_seconds() {
    timespec now{};
    // When the coarse clock fails, the system clock's truncated seconds stand in.
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return now_unix_seconds();
    return now.tv_sec;
}

std::int64_t file_clock_unix_ns() {
    timespec now{};
    // Fallback has whole-second precision only: the nanosecond part is always 0.
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
        return now_unix_seconds() * 1'000'000'000;
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

ClockReference clock_reference() {
    // The two clocks read as close together as the machine lets them: a thread put off between
    // the readings would look like a step.
    std::int64_t offset = 0;
    std::int64_t closest = std::numeric_limits<std::int64_t>::max();
    // At most 64 tries, stopping early once the boot-clock readings bracket the wall reading
    // within 100 µs; the narrowest bracket seen wins.
    for (int attempt = 0; attempt < 64 && closest > 100'000; ++attempt) {
        const std::int64_t before = clock_ns(CLOCK_BOOTTIME);
        const std::int64_t wall = measure_clock_ns();
        const std::int64_t after = clock_ns(CLOCK_BOOTTIME);
        if (after - before < closest) {
            closest = after - before;
            // The wall reading set against the bracket's midpoint, e.g. before 1000, after 1400,
            // wall 5000 gives 5000 − 1200 = 3800.
            offset = wall - (before + (after - before) / 2);
        }
    }
    ClockReference reference;
    {
        const std::lock_guard lock(boot_id_mutex);
        // A test's boot id, when set, replaces the kernel's.
        reference.boot_id = stepped_boot_id.value_or(system_boot_id());
    }
    reference.wall_offset_ns = offset;
    return reference;
}

std::int64_t measure_clock_ns() {
    return clock_ns(CLOCK_REALTIME) + clock_step_ns.load(std::memory_order_relaxed);
}

// The coarse clock is compared with the same step added, so a test's step shifts both sides alike;
// the loop polls every 500 µs.
std::int64_t measuring_start_ns() {
    const std::int64_t start = measure_clock_ns();
    // The coarse clock is what stamps a change; it moves once a tick.
    while (clock_ns(CLOCK_REALTIME_COARSE) + clock_step_ns.load(std::memory_order_relaxed) <= start)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    return start;
}

ScopedClockStep::ScopedClockStep(std::int64_t step_ns, std::optional<std::string> boot_id) {
    set(step_ns, std::move(boot_id));
}

ScopedClockStep::~ScopedClockStep() {
    // Clears both the step and any boot id, whatever was set.
    clock_step_ns.store(0, std::memory_order_relaxed);
    const std::lock_guard lock(boot_id_mutex);
    stepped_boot_id.reset();
}

void ScopedClockStep::set(std::int64_t step_ns, std::optional<std::string> boot_id) {
    clock_step_ns.store(step_ns, std::memory_order_relaxed);
    // Without a boot id, an id set earlier stays in place.
    if (!boot_id) return;
    const std::lock_guard lock(boot_id_mutex);
    stepped_boot_id = std::move(boot_id);
}

// The predicate is always false, so only the timeout or a stop request ends the wait; the mutex
// and condition variable are local and serve only that wait.
bool sleep_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace brindle::platform
