#include "platform/process_stats.hpp"

#include <sys/resource.h>

namespace brindle::platform {

std::uint64_t peak_rss_kb() {
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss);
}

}  // namespace brindle::platform
