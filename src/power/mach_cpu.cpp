/*
 * Computes the whole machine's CPU busy percentage from the change in tick counters between two
 * readings at least `kWindow` apart. The mutex guards `previous_` and `last_`, so concurrent
 * callers serialise. `system_cpu_usage_pct` shares one probe across the process.
 */
#include "power/mach_cpu.hpp"

#include <cstdint>
#include <utility>

namespace brindle::power::mach_cpu {
namespace {

constexpr std::chrono::milliseconds kWindow{150};

std::uint64_t clamped_difference(std::uint64_t now, std::uint64_t before) {
    // A counter that went backwards counts as 0 instead of wrapping to a huge unsigned value.
    return now > before ? now - before : 0;
}

}  // namespace

CpuLoadProbe::CpuLoadProbe(TickSource ticks, MonotonicClock clock)
    : ticks_(std::move(ticks)), clock_(std::move(clock)) {}

float CpuLoadProbe::sample() {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    // The window is tested before the counters are read, so frequent callers cost no file read.
    if (previous_ &&
        std::chrono::duration_cast<std::chrono::milliseconds>(now - previous_->at) < kWindow)
        return last_;
    auto ticks = ticks_();
    // A failed read leaves `previous_` and `last_` unchanged, so the next success measures against
    // the older sample.
    if (!ticks) return 0.0f;
    if (!previous_) {
        previous_ = Sample{now, *ticks};
        last_ = 0.0f;
        return 0.0f;
    }
    const platform::CpuTicks& before = previous_->ticks;
    const std::uint64_t busy =
        clamped_difference(ticks->user + ticks->nice, before.user + before.nice);
    const std::uint64_t system = clamped_difference(ticks->system, before.system);
    const std::uint64_t idle = clamped_difference(ticks->idle, before.idle);
    const double active = static_cast<double>(busy) + static_cast<double>(system);
    const double total = active + static_cast<double>(idle);
    // For example, user+nice grew 30, system 10 and idle 60, giving 40/100 = 40%. With no tick
    // change the result is 0.
    last_ = total > 0.0 ? static_cast<float>(active / total * 100.0) : 0.0f;
    previous_ = Sample{now, *ticks};
    return last_;
}

float system_cpu_usage_pct() {
    static CpuLoadProbe probe;
    return probe.sample();
}

}  // namespace brindle::power::mach_cpu
