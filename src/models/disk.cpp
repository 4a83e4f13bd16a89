/*
 * Gives DiskPressure its text names and its JSON reading and writing, and maps DiskInfo to a JSON
 * object with camel-case keys. Both the written names and the accepted names are the same three
 * lower-case words, with no aliases.
 */
#include "models/disk.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "models/tables.hpp"

namespace brindle::models {
namespace {

// Indexed by the enum's underlying value, so the order must stay Ok, Warn, Critical.
constexpr std::array<std::string_view, 3> kPressureNames = {"ok", "warn", "critical"};
constexpr std::array<std::pair<std::string_view, DiskPressure>, 3> kPressureAccepted = {{
    {"ok", DiskPressure::Ok},
    {"warn", DiskPressure::Warn},
    {"critical", DiskPressure::Critical},
}};

}  // namespace

std::string_view name(DiskPressure pressure) {
    // Looks up the name by the value's position. For example, Warn (1) gives "warn".
    return kPressureNames[static_cast<std::size_t>(pressure)];
}

const json::EnumNames<DiskPressure>& json_enum_names(json::Tag<DiskPressure>) {
    static const json::EnumNames<DiskPressure> names{"DiskPressure", kPressureNames,
                                                     kPressureAccepted};
    return names;
}

const json::Table<DiskInfo>& json_table(json::Tag<DiskInfo>) {
    static const auto& table = *new json::Table<DiskInfo>(
        "DiskInfo", {
                        json::field("totalBytes", &DiskInfo::total_bytes),
                        json::field("availableBytes", &DiskInfo::available_bytes),
                        json::field("usedBytes", &DiskInfo::used_bytes),
                        json::field("pressure", &DiskInfo::pressure),
                    });
    return table;
}

}  // namespace brindle::models
