#include "shell/placement.hpp"

#include <algorithm>
#include <cmath>

namespace brindle::shell {

using platform::LogicalPosition;
using platform::LogicalRect;
using platform::Unit;

platform::LogicalRect item_in_points(const platform::ScreenRect& item, double scale) {
    const double position_scale = item.position.unit == Unit::Physical ? scale : 1.0;
    const double size_scale = item.size.unit == Unit::Physical ? scale : 1.0;
    return {item.position.x / position_scale, item.position.y / position_scale,
            item.size.width / size_scale, item.size.height / size_scale};
}

WindowExtent window_in_points(std::optional<platform::PhysicalSize> outer_size, double scale) {
    if (!outer_size) return kFallbackExtent;
    return {outer_size->width / scale, outer_size->height / scale};
}

double usable_scale(std::optional<double> scale) {
    // A zero, negative or non-finite factor would send the window to infinity.
    if (!scale || !std::isfinite(*scale) || *scale <= 0) return 1.0;
    return *scale;
}

WindowExtent fit_window(const LogicalRect& work_area) {
    const auto within = [](double room, double smallest, double full) {
        return std::max(std::min(room, full), smallest);
    };
    return {
        within(work_area.width - kLeftMargin - kFarMargin, kMinimumExtent.width, kFullExtent.width),
        within(work_area.height - kItemGap - kFarMargin, kMinimumExtent.height,
               kFullExtent.height)};
}

LogicalPosition place_window(const LogicalRect& item, WindowExtent window,
                             std::optional<LogicalRect> work_area) {
    double x = std::max(item.x + (item.width - window.width) * 0.5, kLeftMargin);
    double y = item.y + item.height + kItemGap;
    if (!work_area) return {x, y};

    const double top = work_area->y;
    const double bottom = work_area->y + work_area->height;
    if (y + window.height > bottom) {
        // A panel at the bottom of the screen: open upwards, unless the item is so high that
        // there is even less room above it.
        const double above = item.y - kItemGap - window.height;
        if (item.y - top > bottom - (item.y + item.height)) y = above;
    }
    // The left and top edges win over the right and bottom ones for a window larger than the
    // work area.
    x = std::max(std::min(x, work_area->x + work_area->width - window.width),
                 work_area->x + kLeftMargin);
    y = std::max(std::min(y, bottom - window.height), top);
    return {x, y};
}

}  // namespace brindle::shell
