#include "auto_scan/loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.hpp"
#include "scanner/table.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_home.hpp"
#include "support/threads.hpp"

namespace brindle::auto_scan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using models::Category;

// The calling thread's nice value, field 19 of its stat line in procfs.
int procfs_nice() {
    std::ifstream in("/proc/thread-self/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19; ++i) rest >> field;
    return std::stoi(field);
}

// A loop on its own thread over a temporary home, whose Downloads scanner records the nice value of
// the thread it runs on.
class Loop : public ::testing::Test {
  protected:
    Loop() {
        table_ = scanner::default_scanner_table();
        table_.downloads = [this](const fs::path&, scanner::ScopeList) {
            std::lock_guard lock(mutex_);
            nice_values_.push_back(procfs_nice());
            return scanner::CategoryResult(std::vector<models::ScanItem>{});
        };
        options_.tick = 20ms;
        options_.visibility_timeout = 100ms;
        options_.idle_seconds = [this] { return idle_.load(); };
        options_.main_window_visible = [this](std::function<void(bool)> answer) {
            ++questions_;
            answer(visible_.load());
        };
        options_.drain.table = &table_;
        options_.drain.watch.idle_seconds = [] { return std::uint64_t{1000}; };
        options_.drain.start_thread = threads_.starter();
        configure(true, 300, 3600);
    }

    ~Loop() override { stop(); }

    void configure(bool enabled, std::uint64_t idle, std::uint64_t interval) {
        config::AppConfig config;
        config.scan.enabled_categories = {Category::Downloads};
        config.auto_scan_enabled = enabled;
        config.auto_scan_idle_seconds = idle;
        config.auto_scan_interval_seconds = interval;
        ASSERT_TRUE(config::save_app_config(config));
    }

    void start() {
        loop_ = std::jthread([this](std::stop_token stop) {
            run_auto_scan_loop(sink_, state_, coordinator_, options_, stop);
        });
    }
    void stop() {
        if (loop_.joinable()) {
            loop_.request_stop();
            loop_.join();
        }
    }

    void queue_change() { coordinator_->queue.enqueue_path(home_ / "Downloads" / "x"); }

    // Every drain here scans Downloads: missing at first, then for the queued change.
    std::size_t drains() { return nice_values().size(); }

    // Waits up to `limit` for `done`.
    static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    std::vector<int> nice_values() {
        std::lock_guard lock(mutex_);
        return nice_values_;
    }

    testing::TempHome home_;
    scanner::ScannerTable table_;
    LoopOptions options_;
    std::atomic<std::uint64_t> idle_{600};
    std::atomic<bool> visible_{false};
    std::atomic<int> questions_{0};
    std::mutex mutex_;
    std::vector<int> nice_values_;
    std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
    std::shared_ptr<scan_cache::AppScanState> state_ = std::make_shared<scan_cache::AppScanState>();
    std::shared_ptr<AutoScanCoordinator> coordinator_ = std::make_shared<AutoScanCoordinator>();
    std::jthread loop_;
    // Requested drains and their watchers end with the test.
    testing::JoinedThreads threads_;
};

TEST_F(Loop, NoBackgroundDrainUnlessEveryConditionHolds) {
    struct Case {
        const char* what;
        bool enabled = true;
        bool visible = false;
        bool queued = true;
        std::uint64_t idle = 600;
    };
    const std::vector<Case> cases = {{"disabled", false},
                                     {"window visible", true, true},
                                     {"queue empty", true, false, false},
                                     {"user active", true, false, true, 299}};
    for (const auto& c : cases) {
        configure(c.enabled, 300, 3600);
        visible_ = c.visible;
        idle_ = c.idle;
        if (c.queued) queue_change();
        questions_ = 0;
        start();
        // The window is asked on every tick, whatever the other conditions say.
        ASSERT_TRUE(eventually([&] { return questions_ >= 5; }, 30s)) << c.what;
        stop();
        EXPECT_EQ(drains(), 0u) << c.what;
        EXPECT_FALSE(coordinator_->last_drain.lock()->has_value()) << c.what;
        (void)coordinator_->queue.take();
    }

    // All hold: a drain, at the background class; then the interval keeps the next one back.
    configure(true, 300, 3600);
    visible_ = false;
    idle_ = 600;
    queue_change();
    start();
    ASSERT_TRUE(eventually([&] { return drains() == 1 && !coordinator_->running; }, 30s));
    queue_change();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(drains(), 1u);
    EXPECT_EQ(nice_values(), std::vector{19});
    EXPECT_TRUE(sink_->named("scan_complete").empty());

    // A request now runs on its own thread at the utility class.
    request_committed_drain(sink_, state_, coordinator_, options_.drain);
    ASSERT_TRUE(eventually([&] { return sink_->named("scan_complete").size() == 1; }, 30s));
    EXPECT_EQ(nice_values(), (std::vector{19, 10}));
    stop();
    // The loop thread itself kept its class: a drain after an interval of 0 is background again.
    configure(true, 300, 0);
    queue_change();
    start();
    ASSERT_TRUE(eventually([&] { return nice_values().size() == 3; }, 30s));
    EXPECT_EQ(nice_values().back(), 19);
}

TEST_F(Loop, APendingRequestIsPickedUpAtTheNextTick) {
    // Left by a drain that was finishing when the request came.
    coordinator_->committed_pending = true;
    coordinator_->committed = true;
    visible_ = true;
    start();
    ASSERT_TRUE(eventually([&] { return sink_->named("scan_complete").size() == 1; }, 30s));
    EXPECT_FALSE(coordinator_->committed_pending);
    EXPECT_EQ(nice_values(), std::vector{10});
}

TEST_F(Loop, AnUnansweredVisibilityQuestionCountsAsHidden) {
    // A main loop that has stopped: the question is posted and never answered.
    std::vector<std::function<void(bool)>> dropped;
    std::mutex dropped_mutex;
    options_.main_window_visible = [&](std::function<void(bool)> answer) {
        std::lock_guard lock(dropped_mutex);
        dropped.push_back(std::move(answer));
    };
    queue_change();
    start();
    ASSERT_TRUE(eventually([&] { return drains() == 1; }, 30s));
    // Ticks go on after the drain.
    const auto asked = [&] {
        std::lock_guard lock(dropped_mutex);
        return dropped.size();
    };
    const std::size_t before = asked();
    ASSERT_TRUE(eventually([&] { return asked() > before + 1; }, 30s));
    stop();
    // A late answer after the loop gave up is harmless.
    std::lock_guard lock(dropped_mutex);
    for (auto& answer : dropped) answer(true);
}

TEST_F(Loop, ARequestDuringADrainStartsNoSecondOne) {
    coordinator_->running = true;
    request_committed_drain(sink_, state_, coordinator_, options_.drain);
    EXPECT_EQ(sink_->events().size(), 1u);
    EXPECT_EQ(sink_->events()[0].name, "auto_scan_started");
    EXPECT_TRUE(coordinator_->committed_pending);
    EXPECT_TRUE(coordinator_->committed);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(drains(), 0u);
}

}  // namespace
}  // namespace brindle::auto_scan
