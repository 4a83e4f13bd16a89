#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/cpu_ticks.hpp"

namespace brindle::power::mach_cpu {

// Where a probe reads the machine's CPU counters; none when they cannot be read.
using TickSource = std::function<std::optional<platform::CpuTicks>()>;
// Where a probe reads the monotonic time.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// The whole machine's CPU load since the previous reading. A reading less than 150 ms after the
// previous one costs no counter read and gives the previous result. Safe to share across
// threads: one lock serialises the readings.
class CpuLoadProbe {
  public:
    // A probe reading the counters from `ticks` and the time from `clock`.
    explicit CpuLoadProbe(TickSource ticks = platform::read_cpu_ticks,
                          MonotonicClock clock = std::chrono::steady_clock::now);

    // The busy percentage, 0 to 100: 0 on the first successful reading and whenever the
    // counters cannot be read (the previous sample then stays).
    float sample();

  private:
    struct Sample {
        std::chrono::steady_clock::time_point at;
        platform::CpuTicks ticks;
    };

    TickSource ticks_;
    MonotonicClock clock_;
    std::mutex mutex_;
    std::optional<Sample> previous_;
    float last_ = 0.0f;
};

// The machine's CPU load in percent (0 to 100) from the one process-wide probe on the system's
// counters; see `CpuLoadProbe::sample`.
float system_cpu_usage_pct();

}  // namespace brindle::power::mach_cpu
