/*
 * Checks how the "cpu" line of /proc/stat text folds into user, nice, system and idle ticks, and
 * that this machine's counters can be read.
 */
#include "platform/cpu_ticks.hpp"

#include <gtest/gtest.h>

namespace brindle::platform {
namespace {

TEST(CpuTicks, FoldsKernelCountersIntoFour) {
    // With fields 10 2 30 400 5 6 7 8 9 10, system is 30+6+7+8 = 51 and idle is 400+5 = 405. The
    // last two fields count toward none of the four, and the cpu0 line does not change the totals.
    auto ticks = parse_proc_stat("cpu  10 2 30 400 5 6 7 8 9 10\ncpu0 1 1 1 1 1 1 1 1 1 1\n");
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->user, 10u);
    EXPECT_EQ(ticks->nice, 2u);
    EXPECT_EQ(ticks->system, 30u + 6 + 7 + 8);
    EXPECT_EQ(ticks->idle, 400u + 5);

    auto old_kernel = parse_proc_stat("cpu 1 2 3 4\n");
    ASSERT_TRUE(old_kernel);
    EXPECT_EQ(old_kernel->system, 3u);
    EXPECT_EQ(old_kernel->idle, 4u);

    // Four numbers are the minimum; fewer numbers, a first line other than "cpu", or a non-number
    // fails.
    EXPECT_FALSE(parse_proc_stat("cpu 1 2 3\n"));
    EXPECT_FALSE(parse_proc_stat("intr 1 2 3 4\n"));
    EXPECT_FALSE(parse_proc_stat("cpu 1 x 3 4\n"));
}

TEST(CpuTicks, ReadsThisMachine) {
    auto ticks = read_cpu_ticks();
    ASSERT_TRUE(ticks);
    EXPECT_GT(ticks->user + ticks->system + ticks->idle, 0u);
}

}  // namespace
}  // namespace brindle::platform
