#pragma once

#include <cstdint>

namespace brindle::platform {

// The current UTC time in whole Unix seconds (truncated), from the system's real-time clock.
std::int64_t now_unix_seconds();

// The current UTC time in whole Unix seconds as the file system stamps what changes: from the
// coarse real-time clock, which never runs ahead of the times written after it is read.
std::int64_t file_clock_unix_seconds();

}  // namespace brindle::platform
