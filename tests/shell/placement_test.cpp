#include "shell/placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "manifest/context.hpp"
#include "manifest/embedded.hpp"

namespace brindle::shell {
namespace {

using platform::LogicalRect;

TEST(Placement, AScaleThatCannotDivideCountsAsOne) {
    EXPECT_EQ(usable_scale(std::nullopt), 1.0);
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
        EXPECT_EQ(usable_scale(bad), 1.0) << bad;
    EXPECT_EQ(usable_scale(1.5), 1.5);
}

// An item in a side panel, halfway down: the window goes to whichever side of the item has more
// room and is then kept on the screen.
TEST(Placement, ASideWithMoreRoomWinsWhenTheWindowDoesNotFitBelow) {
    const LogicalRect area{0, 0, 1920, 1080};
    const WindowExtent window{510, 920};
    auto high = place_window({1896, 300, 24, 24}, window, area);
    EXPECT_DOUBLE_EQ(high.y, 160);  // below (330) would run off; clamped up to the bottom edge
    auto low = place_window({1896, 700, 24, 24}, window, area);
    EXPECT_DOUBLE_EQ(low.y, 0);  // above (-226) clamped down to the top edge
    EXPECT_DOUBLE_EQ(high.x, 1410);
}

// The window fitted to the item's monitor, then placed: within the work area, 8 points clear of
// its far edge and 6 of the item, unless even the smallest window is too tall for it.
TEST(Placement, AWindowFittedToAShortWorkAreaLiesWithinIt) {
    struct Case {
        const char* name;
        LogicalRect area;
        LogicalRect item;
        WindowExtent size;
        platform::LogicalPosition place;
    };
    const std::vector<Case> cases = {
        // 1920 × 1080 has room for the whole window, from either panel.
        {"1080, top panel", {0, 24, 1920, 1056}, {1400, 0, 24, 24}, {510, 920}, {1157, 30}},
        {"1080, bottom panel", {0, 0, 1920, 1056}, {1400, 1056, 24, 24}, {510, 920}, {1157, 130}},
        {"900, top panel", {0, 24, 1440, 876}, {700, 0, 24, 24}, {510, 862}, {457, 30}},
        {"900, bottom panel", {0, 0, 1440, 876}, {700, 876, 24, 24}, {510, 862}, {457, 8}},
        {"768, top panel", {0, 24, 1366, 744}, {1300, 0, 24, 24}, {510, 730}, {856, 30}},
        {"768, bottom panel", {0, 0, 1366, 744}, {1300, 744, 24, 24}, {510, 730}, {856, 8}},
        {"600 tall", {0, 24, 1024, 600}, {500, 0, 24, 24}, {510, 586}, {257, 30}},
        // Shorter than the smallest window: its top edge stays on the screen.
        {"480 tall", {0, 24, 1024, 480}, {500, 0, 24, 24}, {510, 520}, {257, 24}},
        {"480 tall, bottom panel", {0, 0, 1024, 480}, {500, 480, 24, 24}, {510, 520}, {257, 0}},
        // A second monitor, 1280 × 800 to the right of the first, with a panel of its own.
        {"second monitor", {1920, 24, 1280, 776}, {3000, 0, 24, 24}, {510, 762}, {2690, 30}},
        {"narrow", {0, 24, 430, 700}, {200, 0, 24, 24}, {414, 686}, {8, 30}},
        {"narrower than the smallest", {0, 24, 360, 700}, {200, 0, 24, 24}, {400, 686}, {8, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowExtent size = fit_window(c.area);
        EXPECT_DOUBLE_EQ(size.width, c.size.width);
        EXPECT_DOUBLE_EQ(size.height, c.size.height);
        const auto place = place_window(c.item, size, c.area);
        EXPECT_DOUBLE_EQ(place.x, c.place.x);
        EXPECT_DOUBLE_EQ(place.y, c.place.y);
        // Whenever the smallest window fits: within the work area, clear of the item.
        if (size.height + kItemGap + kFarMargin <= c.area.height) {
            EXPECT_GE(place.y, c.area.y);
            EXPECT_LE(place.y + size.height, c.area.y + c.area.height);
            EXPECT_TRUE(place.y >= c.item.y + c.item.height + kItemGap ||
                        place.y + size.height <= c.item.y - kItemGap);
        }
    }
}

// Only where a panel says it was clicked: the window's near edge 6 points from the work area's
// edge that the point lies beyond, wherever on the icon the click fell, centred on the point
// along that edge and kept within the work area.
TEST(Placement, FromAPointOnlyTheWindowKeepsTheItemsGapFromThePanel) {
    struct Case {
        const char* name;
        LogicalRect area;
        platform::LogicalPosition point;
        platform::LogicalPosition place;
    };
    const WindowExtent window{510, 730};
    const std::vector<Case> cases = {
        {"top panel, icon's top", {0, 24, 1366, 744}, {700, 1}, {445, 30}},
        {"top panel, icon's foot", {0, 24, 1366, 744}, {700, 23}, {445, 30}},
        {"bottom panel", {0, 0, 1366, 744}, {700, 756}, {445, 8}},
        {"bottom panel, right end", {0, 0, 1366, 744}, {1360, 750}, {856, 8}},
        {"top panel, left end", {0, 24, 1366, 744}, {3, 12}, {8, 30}},
        // A left panel: the smallest left margin (8) is wider than the gap.
        {"left panel", {40, 0, 1326, 768}, {20, 300}, {48, 0}},
        {"right panel", {0, 0, 1326, 768}, {1346, 500}, {810, 38}},
        // No panel at all: the nearest edge.
        {"no panel, near the top", {0, 0, 1366, 768}, {700, 5}, {445, 6}},
        {"no panel, near the bottom", {0, 0, 1366, 768}, {700, 760}, {445, 32}},
        // The second monitor's bottom panel.
        {"second monitor", {1920, 0, 1366, 744}, {3000, 756}, {2745, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto place = place_at_point(c.point, window, c.area);
        EXPECT_DOUBLE_EQ(place.x, c.place.x);
        EXPECT_DOUBLE_EQ(place.y, c.place.y);
    }
}

// Where the item's place is not known: the fitted window in the work area's top-right corner,
// 6 points below its top and 8 from its right, so that it ends 8 points above its foot.
TEST(Placement, WithoutTheItemsPlaceTheFittedWindowTakesTheTopRightCorner) {
    struct Case {
        const char* name;
        LogicalRect area;
        platform::LogicalPosition place;
        double bottom;
    };
    const std::vector<Case> cases = {
        {"768, no panel", {0, 0, 1366, 768}, {848, 6}, 760},
        {"768, top panel", {0, 24, 1366, 744}, {848, 30}, 760},
        {"768, bottom panel", {0, 0, 1366, 744}, {848, 6}, 736},
        {"1080", {0, 0, 1920, 1080}, {1402, 6}, 926},
        {"second monitor", {1366, 0, 1440, 900}, {2288, 6}, 892},
        {"narrower than the smallest", {0, 0, 360, 700}, {8, 6}, 692},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowExtent size = fit_window(c.area);
        const auto place = place_in_corner(c.area, size);
        EXPECT_DOUBLE_EQ(place.x, c.place.x);
        EXPECT_DOUBLE_EQ(place.y, c.place.y);
        EXPECT_DOUBLE_EQ(place.y + size.height, c.bottom);
    }
}

// The shell's bounds are the window definition's.
TEST(Placement, TheBoundsAreTheWindowDefinitions) {
    const auto context = manifest::build_app_context(manifest::embedded_assets());
    const manifest::WindowManifest* window = context.window("main");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(kFullExtent.width, window->max_width);
    EXPECT_EQ(kFullExtent.height, window->max_height);
    EXPECT_EQ(kFullExtent.width, window->width);
    EXPECT_EQ(kFullExtent.height, window->height);
    EXPECT_EQ(kMinimumExtent.width, window->min_width);
    EXPECT_EQ(kMinimumExtent.height, window->min_height);
}

}  // namespace
}  // namespace brindle::shell
