#pragma once

#include <optional>

#include "platform/desktop.hpp"

namespace brindle::shell {

// The window's size in logical points.
struct WindowExtent {
    double width = 0;
    double height = 0;
};

// Gap between the status item and the window, and the smallest left margin, in points.
inline constexpr double kItemGap = 6.0;
inline constexpr double kLeftMargin = 8.0;
// The window's size when it cannot be read (its definition's size).
inline constexpr WindowExtent kFallbackExtent{510.0, 920.0};

// The status item's rectangle in logical points: each of its position and size divided by
// `scale` when it comes in physical pixels, used as it is otherwise.
platform::LogicalRect item_in_points(const platform::ScreenRect& item, double scale);

// The window's outer size in logical points; `kFallbackExtent` when it could not be read.
WindowExtent window_in_points(std::optional<platform::PhysicalSize> outer_size, double scale);

// The scale factor to divide by: `scale` when it is a usable one, else 1.0.
double usable_scale(std::optional<double> scale);

// Where the window's top-left corner goes: centred under the item, 6 points below it, its left
// edge at x 8 or more. With the work area of the item's monitor, a window that does not fit
// below the item goes above it when there is more room there, and the corner is then kept
// inside the work area (8 points from its left edge); a window that fits is placed exactly as
// without it.
platform::LogicalPosition place_window(const platform::LogicalRect& item, WindowExtent window,
                                       std::optional<platform::LogicalRect> work_area);

}  // namespace brindle::shell
