#include "platform/clock.hpp"

#include <chrono>

namespace brindle::platform {

std::int64_t now_unix_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace brindle::platform
