#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace brindle::platform {

// The current UTC time in whole Unix seconds (truncated), from the system's real-time clock.
std::int64_t now_unix_seconds();

// The current UTC time in whole Unix seconds as the file system stamps what changes: from the
// coarse real-time clock, which never runs ahead of the times written after it is read.
std::int64_t file_clock_unix_seconds();

// The same clock in nanoseconds since the epoch: a change made after the call is stamped at or
// after it (`FileStat::ctime_ns`).
std::int64_t file_clock_unix_ns();

// Sleeps for `duration`, waking early when `stop` is requested; false when it was.
bool sleep_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace brindle::platform
