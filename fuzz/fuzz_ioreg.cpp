// `ioreg` output parsing: the idle time in whole seconds from the first line that gives one. No
// "HIDIdleTime" anywhere is 0, and no reading exceeds what 64 bits of nanoseconds hold.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "power/idle.hpp"
#include "support.hpp"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::input(data, size);
    const std::uint64_t seconds = power::parse_ioreg_idle(text);
    if (text.find("HIDIdleTime") == std::string_view::npos)
        fuzz::require(seconds == 0, "no name, no idle time");
    fuzz::require(seconds <= std::numeric_limits<std::uint64_t>::max() / 1'000'000'000u,
                  "an idle time fits 64 bits of nanoseconds");
    return 0;
}
