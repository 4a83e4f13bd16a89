/*
 * Checks the app handle against a fake desktop: synchronous calls onto the main thread with
 * time-outs and an ended loop, scan events passing through to the page, and lookups of windows and
 * status items. Work queued from other threads is handled only when the test thread pumps the
 * fake's loop with run_main, whose result counts the queued calls it took.
 */
#include "platform/desktop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "scanner/engine.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;

TEST(AppHandle, OnTheMainThreadRunOnMainSyncRunsInline) {
    FakeApp app;
    // Called from the main thread, the work runs at once, so even a zero time-out succeeds and
    // nothing is left queued.
    auto answer = app.handle.run_on_main_sync([] { return 7; }, 0ms);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, 7);
    EXPECT_EQ(app.desktop->run_main(), 0u);
}

// A loop that is not running (stopped, or not started yet) answers nothing: the call fails after
// its time-out, and the work it queued never runs later.
TEST(AppHandle, RunOnMainSyncFailsAfterItsTimeOutAndTheWorkNeverRuns) {
    FakeApp app;
    std::atomic<bool> ran{false};
    std::expected<void, std::string> outcome;
    // The loop is never pumped while the caller waits, so the 50 ms time-out expires.
    std::thread caller([&] { outcome = app.handle.run_on_main_sync([&] { ran = true; }, 50ms); });
    caller.join();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "main thread did not take the call within 50 ms");
    // The expired call did leave one entry in the queue, yet taking it afterwards does not run the
    // work.
    EXPECT_EQ(app.desktop->run_main(), 1u);
    EXPECT_FALSE(ran);
}

TEST(AppHandle, RunOnMainSyncFromAnotherThreadWaitsForTheMainLoop) {
    FakeApp app;
    auto answer = std::async(std::launch::async, [&] {
        return app.handle.run_on_main_sync(
            [&] { return app.desktop->is_main_thread() ? std::string("main") : "other"; }, 5s);
    });
    while (app.desktop->run_main() == 0) std::this_thread::sleep_for(1ms);
    auto value = answer.get();
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "main");
}

TEST(AppHandle, RunOnMainSyncReportsAnEndedLoopAndAThrowingCall) {
    FakeApp app;
    auto thrown =
        app.handle.run_on_main_sync([]() -> int { throw std::runtime_error("window gone"); }, 0ms);
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error(), "task panicked: window gone");

    app.desktop->end_main_loop();
    auto ended = std::async(std::launch::async,
                            [&] { return app.handle.run_on_main_sync([] { return 1; }, 5s); });
    // Once the loop has ended, a call from another thread fails within a second instead of waiting
    // out its 5 s time-out.
    ASSERT_EQ(ended.wait_for(1s), std::future_status::ready);
    auto outcome = ended.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), kMainLoopEndedText);
}

// The handle is the sink the existing emitters take, so a scan's events reach the page through it
// unchanged, in order.
TEST(AppHandle, IsTheOneEventPathOfTheExistingEmitters) {
    testing::TempHome home;
    FakeApp app;
    std::atomic<bool> cancel{false};
    models::ScanConfig config;
    config.enabled_categories = {models::Category::Trash, models::Category::Downloads};
    // The scan takes the handle as its event sink, and the fake records at least two scan_progress
    // events from it.
    auto scanned = scanner::run_scan(app.handle, cancel, config, true, scanner::ScanScope::full(),
                                     nullptr, {});
    ASSERT_TRUE(scanned) << scanned.error();
    const auto progress = app.desktop->events.named("scan_progress");
    EXPECT_GE(progress.size(), 2u);

    // Events emitted directly land in the same recorded list, last in order.
    app.handle.emit("disk-updated", "null");
    EXPECT_EQ(app.desktop->events.events().back().name, "disk-updated");
}

TEST(AppHandle, FindsWindowsAndStatusItemsThatExistAndNothingElse) {
    FakeApp app;
    EXPECT_EQ(app.handle.window("main"), nullptr);
    auto window = app.desktop->add_window("main");
    EXPECT_EQ(app.handle.window("main"), window);
    // Lookup is by exact, case-sensitive label and returns the same object the fake created.
    EXPECT_EQ(app.handle.window("Main"), nullptr);
    EXPECT_EQ(app.handle.status_item("brindle-tray"), nullptr);
    auto created = app.desktop->create_status_item({.id = "brindle-tray"});
    ASSERT_TRUE(created);
    EXPECT_EQ(app.handle.status_item("brindle-tray"), *created);

    // Making the fake fail "hide" turns the window's hide call into an error with that message.
    window->fail("hide");
    auto hidden = app.handle.window("main")->hide();
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error(), "hide failed");

    // exit hands its code to the desktop, where the fake records it.
    app.handle.exit(0);
    EXPECT_EQ(app.desktop->exit_code(), 0);
}

}  // namespace
}  // namespace brindle::platform
