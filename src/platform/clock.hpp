#pragma once

#include <cstdint>

namespace brindle::platform {

// The current UTC time in whole Unix seconds (truncated), from the system's real-time clock.
std::int64_t now_unix_seconds();

}  // namespace brindle::platform
