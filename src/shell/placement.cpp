#include "shell/placement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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

namespace {

// The corner kept inside the work area: the left and top edges win over the right and bottom
// ones for a window larger than it.
LogicalPosition within(LogicalPosition corner, WindowExtent window, const LogicalRect& area) {
    return {std::max(std::min(corner.x, area.x + area.width - window.width), area.x + kLeftMargin),
            std::max(std::min(corner.y, area.y + area.height - window.height), area.y)};
}

}  // namespace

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
    return within({x, y}, window, *work_area);
}

LogicalPosition place_at_point(LogicalPosition point, WindowExtent window,
                               const LogicalRect& work_area) {
    const double left = work_area.x;
    const double top = work_area.y;
    const double right = work_area.x + work_area.width;
    const double bottom = work_area.y + work_area.height;
    enum Edge : std::uint8_t { Top, Bottom, Left, Right };
    // How far the point lies beyond each edge: positive in a panel along it, negative inside.
    const std::array<double, 4> beyond = {top - point.y, point.y - bottom, left - point.x,
                                          point.x - right};
    const auto edge = static_cast<Edge>(std::ranges::max_element(beyond) - beyond.begin());
    const double across_x = point.x - window.width * 0.5;
    const double across_y = point.y - window.height * 0.5;
    switch (edge) {
        case Top:
            return within({across_x, top + kItemGap}, window, work_area);
        case Bottom:
            return within({across_x, bottom - kItemGap - window.height}, window, work_area);
        case Left:
            return within({left + kItemGap, across_y}, window, work_area);
        case Right:
            return within({right - kItemGap - window.width, across_y}, window, work_area);
    }
    return within({across_x, top + kItemGap}, window, work_area);
}

LogicalPosition place_in_corner(const LogicalRect& work_area, WindowExtent window) {
    return within(
        {work_area.x + work_area.width - kFarMargin - window.width, work_area.y + kItemGap}, window,
        work_area);
}

}  // namespace brindle::shell
