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
// What the window keeps clear at the work area's far edge, and at its right, when it is fitted.
inline constexpr double kFarMargin = 8.0;
// The window's definition's size, which is also its largest, and its smallest: the size when it
// cannot be read, and the bounds of a fitted one.
inline constexpr WindowExtent kFullExtent{510.0, 920.0};
inline constexpr WindowExtent kMinimumExtent{400.0, 520.0};
inline constexpr WindowExtent kFallbackExtent = kFullExtent;

// The status item's rectangle in logical points: each of its position and size divided by
// `scale` when it comes in physical pixels, used as it is otherwise.
platform::LogicalRect item_in_points(const platform::ScreenRect& item, double scale);

// The window's outer size in logical points; `kFallbackExtent` when it could not be read.
WindowExtent window_in_points(std::optional<platform::PhysicalSize> outer_size, double scale);

// The scale factor to divide by: `scale` when it is a usable one, else 1.0.
double usable_scale(std::optional<double> scale);

// The window's size on a monitor whose work area is `work_area`: as tall as the work area less the
// item's gap and the far margin, as wide as it less both side margins, each within the window's
// smallest and full size. A screen with room for the full window gets it whole.
WindowExtent fit_window(const platform::LogicalRect& work_area);

// Where the window's top-left corner goes: centred under the item, 6 points below it, its left
// edge at x 8 or more. With the work area of the item's monitor, a window that does not fit
// below the item goes above it when there is more room there, and the corner is then kept
// inside the work area (8 points from its left edge); a window that fits is placed exactly as
// without it.
platform::LogicalPosition place_window(const platform::LogicalRect& item, WindowExtent window,
                                       std::optional<platform::LogicalRect> work_area);

// Where the window goes when only a point on the item is known (where a panel says it was
// clicked): its near edge the item's gap from the work area's edge nearest the point (the edge
// the point lies beyond, in a panel), centred on the point along that edge, and within the work
// area as `place_window` keeps it.
platform::LogicalPosition place_at_point(platform::LogicalPosition point, WindowExtent window,
                                         const platform::LogicalRect& work_area);

// Where the window goes when the item's place is not known: the work area's top-right corner,
// the item's gap below its top edge and the far margin from its right one, as a fitted window
// under a top panel lies.
platform::LogicalPosition place_in_corner(const platform::LogicalRect& work_area,
                                          WindowExtent window);

}  // namespace brindle::shell
