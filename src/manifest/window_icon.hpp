#pragma once

#include <cstdint>
#include <string_view>

namespace brindle::manifest {

inline constexpr std::uint32_t kWindowIconSide = 32;

// The default window icon: the status item's picture (disk/status_icon.svg) rendered at 32
// pixels when the program is built, 4,096 bytes of raw RGBA, not premultiplied, rows top to
// bottom. Defined by the generated source.
std::string_view window_icon_bytes();

}  // namespace brindle::manifest
