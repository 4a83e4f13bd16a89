#include "power/mach_cpu.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace brindle::power::mach_cpu {
namespace {

using namespace std::chrono_literals;

// A probe whose counters and clock the test sets.
struct FakeMachine {
    std::optional<platform::CpuTicks> ticks = platform::CpuTicks{};
    std::chrono::steady_clock::time_point now{};
    int reads = 0;

    CpuLoadProbe probe() {
        return CpuLoadProbe(
            [this] {
                ++reads;
                return ticks;
            },
            [this] { return now; });
    }
};

TEST(CpuLoadProbe, FirstReadingIsZeroAndWindowSharesTheResult) {
    FakeMachine machine;
    machine.ticks = platform::CpuTicks{100, 0, 100, 800};
    auto probe = machine.probe();
    EXPECT_EQ(probe.sample(), 0.0f);

    machine.now += 200ms;
    machine.ticks = platform::CpuTicks{130, 10, 110, 850};  // busy 40 + system 10 of 100
    EXPECT_FLOAT_EQ(probe.sample(), 50.0f);

    // Inside the window: no read, even when one would fail, and the same result.
    machine.now += 149ms;
    machine.ticks.reset();
    const int reads = machine.reads;
    EXPECT_FLOAT_EQ(probe.sample(), 50.0f);
    EXPECT_EQ(machine.reads, reads);

    // Past it a failed read gives 0 and keeps the previous sample.
    machine.now += 1ms;
    EXPECT_EQ(probe.sample(), 0.0f);
    machine.ticks = platform::CpuTicks{130, 10, 110, 950};
    EXPECT_FLOAT_EQ(probe.sample(), 0.0f);
}

TEST(CpuLoadProbe, FormulaClampsFallingCountersAndEmptyIntervals) {
    struct Step {
        platform::CpuTicks ticks;
        float expected;
    };
    FakeMachine machine;
    machine.ticks = platform::CpuTicks{1000, 1000, 1000, 1000};
    auto probe = machine.probe();
    probe.sample();
    const std::vector<Step> steps = {
        {{1075, 1000, 1000, 1025}, 75.0f},  // user only
        {{1075, 1000, 1000, 1025}, 0.0f},   // nothing happened: total 0
        {{1000, 1100, 1050, 1075}, 60.0f},  // user+nice rose by 25, system 50, idle 50
        {{900, 1100, 1000, 1175}, 0.0f},    // falling counters count as 0
    };
    for (const Step& step : steps) {
        machine.now += 150ms;
        machine.ticks = step.ticks;
        EXPECT_FLOAT_EQ(probe.sample(), step.expected);
    }
}

TEST(CpuLoadProbe, SystemProbeSeesThisThreadBusy) {
    system_cpu_usage_pct();
    // Past the window, with this thread busy throughout: the machine cannot have been idle.
    const auto until = std::chrono::steady_clock::now() + 200ms;
    volatile std::uint64_t spin = 0;
    while (std::chrono::steady_clock::now() < until) spin = spin + 1;
    const float busy = system_cpu_usage_pct();
    EXPECT_GT(busy, 0.0f);
    EXPECT_LE(busy, 100.0f);
}

}  // namespace
}  // namespace brindle::power::mach_cpu
