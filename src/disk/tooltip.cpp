/*
 * Formats the tooltip. free_space_text turns bytes into decimal gigabytes with to_chars in fixed
 * notation, and tooltip_text puts that text into one of three phrasings chosen by pressure.
 */
#include "disk/tooltip.hpp"

#include <array>
#include <charconv>

namespace brindle::disk {

std::string free_space_text(std::uint64_t available_bytes) {
    // Decimal gigabytes, not GiB: 12,345,678,901 bytes gives 12.3456…, shown as "12.3".
    const double gigabytes = static_cast<double>(available_bytes) / 1e9;
    // The largest count of bytes is about 1.8e10 GB: 11 digits, the point and two decimals.
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), gigabytes,
                                       std::chars_format::fixed, gigabytes >= 10 ? 1 : 2);
    return std::string(digits.data(), written.ptr) + " GB";
}

std::string tooltip_text(const models::DiskInfo& info) {
    const std::string free = free_space_text(info.available_bytes);
    switch (info.pressure) {
        case models::DiskPressure::Warn:
            return "Brindle \u2014 Low disk space (" + free + " free)";
        case models::DiskPressure::Critical:
            return "Brindle \u2014 Disk almost full (" + free + " free)";
        case models::DiskPressure::Ok:
            break;
    }
    // Ok ends up here after the switch breaks.
    return "Brindle \u2014 " + free + " free";
}

}  // namespace brindle::disk
