#pragma once

#include <cstdint>
#include <string_view>

namespace brindle::models {

// How short the free space is.
enum class DiskPressure : std::uint8_t {
    Ok,
    Warn,
    Critical,
};

// The lower-case name ("ok", "warn", "critical"), which is also the JSON form.
std::string_view name(DiskPressure pressure);

// The capacity of the volume that holds the home directory.
struct DiskInfo {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
    std::uint64_t used_bytes = 0;
    DiskPressure pressure = DiskPressure::Ok;

    bool operator==(const DiskInfo&) const = default;
};

}  // namespace brindle::models
