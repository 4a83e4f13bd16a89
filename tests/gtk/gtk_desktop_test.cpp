#include "gtk/gtk_desktop.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "gtk/gtk_support.hpp"
#include "gtk/work_area.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;

// A desktop of the test's own over the test page, for a test that ends it.
struct OwnDesktop {
    OwnDesktop() {
        DesktopOptions options;
        options.context = testing::gtk::context_of(dist.path(), testing::gtk::test_page());
        options.data_dir = data.path();
        desktop = GtkDesktop::create(std::move(options));
    }
    testing::TempDir dist;
    testing::TempDir data;
    std::shared_ptr<GtkDesktop> desktop;
};

TEST(GtkDesktop, DelayedTasksRunOnTheMainThreadInTheirOrderOnceDue) {
    auto& desktop = SharedDesktop::get().desktop();
    std::vector<int> ran;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration first_after{};
    ASSERT_TRUE(desktop.run_on_main_after(80ms, [&] { ran.push_back(2); }));
    ASSERT_TRUE(desktop.run_on_main_after(40ms, [&] {
        EXPECT_TRUE(desktop.is_main_thread());
        first_after = std::chrono::steady_clock::now() - start;
        ran.push_back(1);
    }));
    ASSERT_TRUE(spin_until([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_GE(first_after, 40ms);
}

// A time-out still pending when the desktop closes never runs its task.
TEST(GtkDesktop, ADelayedTaskDoesNotOutliveTheLoop) {
    OwnDesktop own;
    auto& desktop = own.desktop;
    bool ran = false;
    ASSERT_TRUE(desktop->run_on_main_after(30ms, [&] { ran = true; }));
    testing::gtk::spin_for(5ms);
    desktop->close();
    testing::gtk::spin_for(100ms);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(desktop->run_on_main_after(1ms, [] {}));
}

// Without a window manager the work area is the whole monitor, also for a point off the screen;
// no desktop's work area is published.
TEST(GtkDesktop, TheWorkAreaIsTheMonitorsAtThePoint) {
    EXPECT_EQ(desktop_work_area(gdk_screen_get_default()).has_value(), false);
    auto& desktop = SharedDesktop::get().desktop();
    for (platform::LogicalPosition point : {platform::LogicalPosition{640, 10}, {-500, 5000}}) {
        auto area = desktop.work_area_at(point);
        ASSERT_TRUE(area.has_value()) << area.error();
        EXPECT_EQ(area->x, 0);
        EXPECT_EQ(area->y, 0);
        EXPECT_EQ(area->width, 1280);
        EXPECT_EQ(area->height, 1024);
    }
}

// A web process that ends takes the page with it; the start page comes back by itself.
TEST(GtkDesktop, TheStartPageLoadsAgainWhenTheWebProcessEnds) {
    OwnDesktop own;
    auto& desktop = own.desktop;
    WebKitWebView* view = desktop->main_window()->web_view();
    ASSERT_TRUE(testing::gtk::wait_loaded(view));
    ASSERT_EQ(testing::gtk::eval(view, "window.mark = 7; return window.mark;"), 7);

    bool ended = false;
    g_signal_connect_swapped(view, "web-process-terminated",
                             G_CALLBACK(+[](bool* flag) { *flag = true; }), &ended);
    webkit_web_view_terminate_web_process(view);
    ASSERT_TRUE(spin_until([&] { return ended; }));
    // A fresh page: the probe is there again and the old page's script state is not.
    const auto fresh = [&] {
        auto answer = testing::gtk::run_script(
            view, "return [typeof window.mark, document.getElementById('probe')?.textContent];");
        return answer && *answer == R"(["undefined","probe"])";
    };
    EXPECT_TRUE(spin_until(fresh));
    desktop->close();
}

}  // namespace
}  // namespace brindle::gtk
