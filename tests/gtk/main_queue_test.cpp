#include "gtk/main_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gtk/gtk_support.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::Json;
using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;

TEST(MainQueue, RunOnMainKeepsOrderAndSyncCallsWaitForTheLoop) {
    auto& shared = SharedDesktop::get();
    auto app = shared.desktop().handle();
    std::vector<int> order;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int n = 0; n < 5; ++n) app.run_on_main([&order, n] { order.push_back(n); });
        auto value = app.run_on_main_sync([&] { return shared.desktop().is_main_thread(); }, 10s);
        EXPECT_TRUE(value.has_value() && *value);
        done = true;
    });
    ASSERT_TRUE(spin_until([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    // On the main thread a queued task runs after what is queued already, never inline.
    app.run_on_main([&order] { order.push_back(5); });
    order.push_back(-1);
    spin_until([&] { return order.size() == 7; }, 5s);
    EXPECT_EQ(order.back(), 5);
}

// A worker posting faster than the main thread can run its tasks, for 2 s, with page events
// among the tasks: the loop's own time-out keeps firing meanwhile, and the page gets every event,
// in order.
TEST(MainQueue, AFloodLeavesTheLoopItsTimeOutsAndKeepsItsOrder) {
    auto& shared = SharedDesktop::get();
    shared.eval(
        "window.__flood = {next: 0, inOrder: true};"
        "await window.__ipc.listen('flood', (p) => {"
        "  if (p.n !== window.__flood.next) window.__flood.inOrder = false;"
        "  window.__flood.next = p.n + 1;"
        "}); return null;");
    auto app = shared.desktop().handle();
    std::vector<int> ran;
    int ticks = 0;
    const guint timer = g_timeout_add(
        50, [](gpointer data) -> gboolean { return ++*static_cast<int*>(data), G_SOURCE_CONTINUE; },
        &ticks);
    std::atomic<bool> flooding{true};
    std::atomic<int> posted{0};
    std::atomic<int> events{0};
    std::thread worker([&] {
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < end) {
            // 100 tasks of 20 µs each per millisecond: twice what the main thread can run.
            for (int k = 0; k < 100; ++k) {
                const int n = posted++;
                app.run_on_main([&ran, n] {
                    ran.push_back(n);
                    const auto busy = std::chrono::steady_clock::now() + 20us;
                    while (std::chrono::steady_clock::now() < busy) {
                    }
                });
                if (n % 20 == 0) app.emit("flood", "{\"n\":" + std::to_string(events++) + "}");
            }
            std::this_thread::sleep_for(1ms);
        }
        flooding = false;
    });
    ASSERT_TRUE(spin_until([&] { return !flooding.load(); }));
    const int ticks_in_flood = ticks;
    worker.join();
    ASSERT_TRUE(
        spin_until([&] { return ran.size() == static_cast<std::size_t>(posted.load()); }, 120s));
    g_source_remove(timer);
    // 40 ticks in 2 s at best; a loop held by the queue gets none until it is empty.
    EXPECT_GE(ticks_in_flood, 15) << posted.load() << " tasks";
    bool in_order = true;
    for (std::size_t k = 0; k < ran.size(); ++k)
        in_order = in_order && ran[k] == static_cast<int>(k);
    EXPECT_TRUE(in_order);
    const Json expected = {{"next", events.load()}, {"inOrder", true}};
    EXPECT_TRUE(spin_until(
        [&] {
            auto got = testing::gtk::run_script(shared.view(), "return window.__flood;");
            return got && Json::parse(*got) == expected;
        },
        120s))
        << events.load() << " events";
}

}  // namespace
}  // namespace brindle::gtk
