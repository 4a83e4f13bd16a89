#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brindle::manifest {

inline constexpr std::uint32_t kWindowIconSide = 32;

// The default window icon: the status item's picture (disk/status_icon.svg) rendered at 32
// pixels when the program is built. Raw RGBA, not premultiplied, rows top to bottom.
extern const std::array<std::uint8_t, std::size_t{kWindowIconSide} * kWindowIconSide * 4>
    kWindowIconPixels;

}  // namespace brindle::manifest
