#include "shell/placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

}  // namespace
}  // namespace brindle::shell
