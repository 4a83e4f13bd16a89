#include "models/disk.hpp"

#include <array>
#include <cstddef>

namespace brindle::models {

std::string_view name(DiskPressure pressure) {
    static constexpr std::array<std::string_view, 3> kNames = {"ok", "warn", "critical"};
    return kNames[static_cast<std::size_t>(pressure)];
}

}  // namespace brindle::models
