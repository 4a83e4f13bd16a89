#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace brindle::platform {

// The current UTC time in whole Unix seconds (truncated), from the system's real-time clock.
std::int64_t now_unix_seconds();

// The current UTC time in whole Unix seconds as the file system stamps what changes: from the
// coarse real-time clock, which never runs ahead of the times written after it is read.
std::int64_t file_clock_unix_seconds();

// The same clock in nanoseconds since the epoch: a change made after the call is stamped at or
// after it (`FileStat::ctime_ns`).
std::int64_t file_clock_unix_ns();

// The wall clock's bearing on the boot clock at one moment, which tells a later reading whether
// the wall clock was set (stepped) in between, either way, or the machine started again.
struct ClockReference {
    // The kernel's boot id; empty when it cannot be read.
    std::string boot_id;
    // The wall clock less the boot clock, in nanoseconds. Both run at the rate NTP's slewing
    // gives the clock, and the boot clock counts suspended time as the wall clock does, so only
    // a step of the wall clock moves it.
    std::int64_t wall_offset_ns = 0;

    bool operator==(const ClockReference&) const = default;
};

// The wall clock's bearing now, by the wall clock `measure_clock_ns` reads.
ClockReference clock_reference();

// The wall clock in nanoseconds since 1970, as measures of what the file system holds read it:
// the system's real-time clock, stepped by a test's `ScopedClockStep`.
std::int64_t measure_clock_ns();

// The moment a measuring walk may begin, by `measure_clock_ns`: read at the call and returned
// once the file system's clock, which stamps every change, has passed it (at most one tick of
// that clock later). So whatever is stamped at or before it changed before the walk began, and
// whatever changes once the walk has begun is stamped after it.
std::int64_t measuring_start_ns();

// For tests: the wall clock of `measure_clock_ns`, `measuring_start_ns` and `clock_reference`
// reads `step_ns` later than the system's (earlier when negative) and, with `boot_id`, the
// machine counts as started again under that id, for the life of the object; the file system's
// stamps are the system's as ever. One at a time.
class ScopedClockStep {
  public:
    explicit ScopedClockStep(std::int64_t step_ns = 0,
                             std::optional<std::string> boot_id = std::nullopt);
    ~ScopedClockStep();
    ScopedClockStep(const ScopedClockStep&) = delete;
    ScopedClockStep& operator=(const ScopedClockStep&) = delete;

    // Sets the clock again: `step_ns` from the system's, and the boot id when given.
    void set(std::int64_t step_ns, std::optional<std::string> boot_id = std::nullopt);
};

// Sleeps for `duration`, waking early when `stop` is requested; false when it was.
bool sleep_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace brindle::platform
