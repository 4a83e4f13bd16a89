#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brindle::platform {

// The machine's cumulative CPU time counters since boot, in clock ticks, summed over all CPUs.
struct CpuTicks {
    std::uint64_t user = 0;
    std::uint64_t nice = 0;
    std::uint64_t system = 0;  // system, irq, softirq and steal
    std::uint64_t idle = 0;    // idle and iowait
};

// The counters of the text of /proc/stat (its first "cpu" line); none when that line is missing
// or has fewer than four counters. Fields the kernel leaves out count as 0.
std::optional<CpuTicks> parse_proc_stat(std::string_view text);

// The counters read now from /proc/stat; none when it cannot be read or parsed.
std::optional<CpuTicks> read_cpu_ticks();

}  // namespace brindle::platform
