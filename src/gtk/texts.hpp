#pragma once

#include <string_view>

namespace brindle::gtk {

// The errors the layer answers with where the desktop has nothing to do it with.
inline constexpr std::string_view kWindowGoneText = "window has gone";
inline constexpr std::string_view kNotSupportedText = "not supported";

}  // namespace brindle::gtk
