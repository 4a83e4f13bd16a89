#include "auto_scan/activity_watcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "support/threads.hpp"

namespace brindle::auto_scan {
namespace {

using namespace std::chrono_literals;

class ActivityWatcher : public ::testing::Test {
  protected:
    ActivityWatcher() {
        coordinator_.running = true;
        generation_ = coordinator_.start_drain_generation();
    }

    // A watch asking every millisecond, reading `idle`; after `stop_after` probes it ends the
    // drain, so a watcher that never cancels still returns.
    ActivityWatch probe(std::uint64_t idle, int stop_after = 5) {
        return {[this, idle, stop_after] {
                    if (++probes_ >= stop_after) coordinator_.running = false;
                    return idle;
                },
                1ms};
    }

    scan_cache::AppScanState state_;
    AutoScanCoordinator coordinator_;
    std::uint64_t generation_ = 0;
    std::atomic<int> probes_{0};
};

TEST_F(ActivityWatcher, CancelsAtOneSecondIdleOrLess) {
    for (std::uint64_t idle : {0u, 1u}) {
        state_.cancel = false;
        probes_ = 0;
        EXPECT_TRUE(watch_user_activity(state_, coordinator_, generation_, probe(idle)));
        EXPECT_TRUE(state_.cancel);
        EXPECT_EQ(probes_, 1);
    }
}

TEST_F(ActivityWatcher, TwoSecondsIdleNeverCancels) {
    EXPECT_FALSE(watch_user_activity(state_, coordinator_, generation_, probe(2)));
    EXPECT_FALSE(state_.cancel);
    EXPECT_EQ(probes_, 5);
}

TEST_F(ActivityWatcher, EndsWithoutProbingWhenTheDrainIsNoLongerItsOwn) {
    struct Case {
        bool running, committed, stale;
    };
    for (const Case c :
         {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
        coordinator_.running = c.running;
        coordinator_.committed = c.committed;
        // A later drain started: this watcher's generation is stale.
        const std::uint64_t generation = c.stale ? generation_ - 1 : generation_;
        probes_ = 0;
        EXPECT_FALSE(watch_user_activity(state_, coordinator_, generation, probe(0)));
        EXPECT_FALSE(state_.cancel);
        EXPECT_EQ(probes_, 0);
    }
}

TEST_F(ActivityWatcher, DoesNotProbeWhileCancelIsSet) {
    state_.cancel = true;
    std::thread ender([this] {
        std::this_thread::sleep_for(50ms);
        coordinator_.running = false;
    });
    EXPECT_FALSE(watch_user_activity(state_, coordinator_, generation_, probe(0)));
    ender.join();
    EXPECT_EQ(probes_, 0);
}

// The real thread with its one-second period cancels within about two seconds.
TEST(SpawnHidCancel, CancelsTheDrainOnActivity) {
    auto state = std::make_shared<scan_cache::AppScanState>();
    auto coordinator = std::make_shared<AutoScanCoordinator>();
    coordinator->running = true;
    const auto generation = coordinator->start_drain_generation();
    testing::JoinedThreads threads;
    spawn_hid_cancel(state, coordinator, generation, {[] { return std::uint64_t{1}; }},
                     threads.starter());
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!state->cancel && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(state->cancel);
    // The thread ends by itself once it has set the flag, and lets go of its references.
    threads.join();
    EXPECT_EQ(state.use_count(), 1);
}

}  // namespace
}  // namespace brindle::auto_scan
