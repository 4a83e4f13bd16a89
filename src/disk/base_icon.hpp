#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brindle::disk {

inline constexpr std::uint32_t kIconSide = 128;
inline constexpr std::size_t kIconBytes = std::size_t{kIconSide} * kIconSide * 4;

// The base status-item picture, drawn in status_icon.svg and rendered when the program is
// built: a shaded slate-grey pie with its upper-right wedge pulled out and a light hub, on
// transparency, its lower-right corner kept clear enough for the pressure disc. Raw RGBA, not
// premultiplied, rows top to bottom.
extern const std::array<std::uint8_t, kIconBytes> kBaseIconPixels;

}  // namespace brindle::disk
