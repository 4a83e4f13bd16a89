#include "gtk/work_area.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shell/placement.hpp"

namespace brindle::gtk {
namespace {

using platform::LogicalPosition;
using platform::LogicalRect;

// A 1440 × 900 monitor with a 1366 × 768 one to its right, under a window manager that
// publishes one work area for the whole desktop (openbox): GTK reports the right-hand monitor's
// whole area as its work area, panel and all. Within the desktop's work area, the window is
// fitted below or above that monitor's panel and placed by the edge the panel occupies, wholly
// on the monitor.
TEST(WorkArea, OnASecondMonitorThePanelIsLeftOutAndTheWindowLiesOnTheMonitor) {
    const LogicalRect right{1440, 0, 1366, 768};
    struct Case {
        const char* name;
        LogicalRect reported;
        std::optional<LogicalRect> desktop;
        // Where a click on the item fell (a StatusNotifierItem's), or, with a size, the item.
        LogicalRect item;
        LogicalRect area;
        LogicalRect window;
    };
    const std::vector<Case> cases = {
        // xfce4-panel, 48 points and its border, along the right-hand monitor's top: GTK's area
        // alone gives a window 754 tall, which the window manager pushes below the panel to
        // y 49, its foot at 803.
        {"top panel on the second monitor",
         right,
         LogicalRect{0, 49, 2806, 851},
         {2794, 12, 0, 0},
         {1440, 49, 1366, 719},
         {2296, 55, 510, 705}},
        // A click nearer the monitor's right edge than its foot: by GTK's area alone, the right
        // edge would be the nearest.
        {"bottom panel on the second monitor",
         right,
         LogicalRect{0, 0, 2806, 719},
         {2794, 731, 0, 0},
         {1440, 0, 1366, 719},
         {2296, 8, 510, 705}},
        {"the tray's icon under a top panel",
         right,
         LogicalRect{0, 49, 2806, 851},
         {2782, 12, 24, 24},
         {1440, 49, 1366, 719},
         {2296, 49, 510, 705}},
        // The primary monitor, whose work area GTK has cut already, stays as it is.
        {"the primary monitor",
         {0, 49, 1440, 851},
         LogicalRect{0, 49, 2806, 851},
         {700, 12, 0, 0},
         {0, 49, 1440, 851},
         {445, 55, 510, 837}},
        // A panel along the other monitor's top lowers this one's top too: the one rectangle
        // cannot tell, and the window stays on the monitor.
        {"a panel on the other monitor",
         right,
         LogicalRect{0, 24, 2806, 876},
         {2794, 12, 0, 0},
         {1440, 24, 1366, 744},
         {2296, 30, 510, 730}},
        // The right-hand monitor switched off while the window was shown there: placed again
        // from the last click's point, which now lies beyond the one monitor left, the window
        // goes to that monitor's nearest edge, whether the panel went with its monitor or moved
        // to this one.
        {"the second monitor off, the panel with it",
         {0, 0, 1440, 900},
         LogicalRect{0, 0, 1440, 900},
         {2794, 12, 0, 0},
         {0, 0, 1440, 900},
         {924, 0, 510, 886}},
        {"the second monitor off, the panel moved to the first",
         {0, 49, 1440, 851},
         LogicalRect{0, 49, 1440, 851},
         {2794, 12, 0, 0},
         {0, 49, 1440, 851},
         {924, 49, 510, 837}},
        // No window manager's area, or one beside the monitor: GTK's.
        {"no desktop work area", right, std::nullopt, {2794, 12, 0, 0}, right, {2296, 6, 510, 754}},
        {"a desktop area beside the monitor",
         right,
         LogicalRect{0, 0, 1440, 900},
         {2794, 12, 0, 0},
         right,
         {2296, 6, 510, 754}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogicalRect area = within_desktop_work_area(c.reported, c.desktop);
        EXPECT_DOUBLE_EQ(area.x, c.area.x);
        EXPECT_DOUBLE_EQ(area.y, c.area.y);
        EXPECT_DOUBLE_EQ(area.width, c.area.width);
        EXPECT_DOUBLE_EQ(area.height, c.area.height);
        const shell::WindowExtent size = shell::fit_window(area);
        const LogicalPosition place = c.item.width > 0
                                          ? shell::place_window(c.item, size, area)
                                          : shell::place_at_point({c.item.x, c.item.y}, size, area);
        EXPECT_DOUBLE_EQ(place.x, c.window.x);
        EXPECT_DOUBLE_EQ(place.y, c.window.y);
        EXPECT_DOUBLE_EQ(size.width, c.window.width);
        EXPECT_DOUBLE_EQ(size.height, c.window.height);
        // Wholly within the work area, so on the monitor and clear of its panel.
        EXPECT_GE(place.y, area.y);
        EXPECT_LE(place.y + size.height, area.y + area.height);
        EXPECT_LE(place.x + size.width, area.x + area.width);
    }
}

}  // namespace
}  // namespace brindle::gtk
