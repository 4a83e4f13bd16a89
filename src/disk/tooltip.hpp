#pragma once

#include <cstdint>
#include <string>

#include "models/disk.hpp"

namespace brindle::disk {

// The free space in decimal gigabytes: "123.5 GB", with two decimals instead of one while the
// value is below 10 GB ("9.99 GB"); correctly rounded, ties to even, no grouping.
std::string free_space_text(std::uint64_t available_bytes);

// The status item's tooltip for the measurement: "Brindle — 123.5 GB free", or for the two
// pressures "Brindle — Low disk space (… free)" and "Brindle — Disk almost full (… free)".
std::string tooltip_text(const models::DiskInfo& info);

}  // namespace brindle::disk
