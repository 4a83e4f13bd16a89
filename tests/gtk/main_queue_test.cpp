#include "gtk/main_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gtk/gtk_support.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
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

}  // namespace
}  // namespace brindle::gtk
