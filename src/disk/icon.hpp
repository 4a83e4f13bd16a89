#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "models/disk.hpp"
#include "platform/desktop.hpp"

namespace brindle::disk {

inline constexpr std::uint32_t kIconSide = 128;
inline constexpr std::size_t kIconBytes = std::size_t{kIconSide} * kIconSide * 4;

// The base status-item picture, drawn in status_icon.svg and rendered when the program is
// built: a shaded slate-grey pie with its upper-right wedge pulled out and a light hub, on
// transparency, its lower-right corner kept clear enough for the pressure disc. Raw RGBA, not
// premultiplied, rows top to bottom. Defined by the generated source.
std::string_view base_icon_bytes();

// The same bytes as pixels.
std::span<const std::uint8_t, kIconBytes> base_icon_pixels();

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
