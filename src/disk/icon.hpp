#pragma once

#include <cstdint>
#include <span>

#include "disk/base_icon.hpp"
#include "models/disk.hpp"
#include "platform/desktop.hpp"

namespace brindle::disk {

inline constexpr platform::Rgba kWarnColour{251, 191, 36, 255};
inline constexpr platform::Rgba kCriticalColour{251, 113, 133, 255};

// Blends an opaque disc of `colour` into the lower-right corner of a 128 × 128 RGBA picture, in
// single precision: full within 19.78 pixels of (107.52, 107.52), fading to nothing over the
// next 1.4, every channel (alpha included) blended and rounded half away from zero. Pixels
// beyond the rim keep their bytes.
void draw_pressure_disc(std::span<std::uint8_t, kIconBytes> pixels, platform::Rgba colour);

// The status item's icon for `pressure`: the base picture as stored for ok, a copy of it with
// the amber (warn) or rose (critical) disc for the others.
platform::RgbaImage status_icon(models::DiskPressure pressure);

}  // namespace brindle::disk
