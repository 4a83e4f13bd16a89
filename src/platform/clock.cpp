#include "platform/clock.hpp"

#include <time.h>

#include <chrono>

namespace brindle::platform {

std::int64_t now_unix_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t file_clock_unix_seconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return now_unix_seconds();
    return now.tv_sec;
}

}  // namespace brindle::platform
