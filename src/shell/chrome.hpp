#pragma once

#include "platform/desktop.hpp"

namespace brindle::shell {

inline constexpr double kCornerRadius = 14.0;

// Gives the window its chrome once: a transparent window and then (only if that worked) a
// transparent web view, the content rounded to `kCornerRadius` and clipped to it, the shadow,
// and the header material behind the content. Every failure is dropped; reports nothing.
void apply_transparent_chrome(platform::Window& window);

}  // namespace brindle::shell
