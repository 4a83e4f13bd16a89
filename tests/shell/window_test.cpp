#include "shell/window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_desktop.hpp"

namespace brindle::shell {
namespace {

using namespace std::chrono_literals;
using platform::LogicalRect;
using platform::ScreenRect;
using platform::Unit;
using platform::WindowEvent;
using testing::FakeApp;
using testing::FakeDesktop;
using testing::FakeStatusItem;
using testing::FakeWindow;

// A desktop with the window "main", the status item "brindle-tray" and the shared objects. A
// drain is marked as running so that a request is announced and recorded but starts nothing.
class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        window = app.desktop->add_window("main");
        (void)app.desktop->create_status_item({.id = "brindle-tray"});
        item = app.desktop->fake_status_item("brindle-tray");
        shared.coordinator->running = true;
        app.desktop->set_window_event_handler([this](platform::Window& target, WindowEvent& event) {
            on_main_window_event(app.handle, target, event);
        });
    }

    void add_result() {
        auto items = shared.state->items.lock();
        items->emplace_back();
    }

    std::size_t drain_requests() const {
        return app.desktop->events.named("auto_scan_started").size();
    }

    void send(WindowEvent::Kind kind, const std::string& label = "main") {
        WindowEvent event{.kind = kind};
        app.desktop->send_window_event(label, event);
    }

    FakeApp app;
    std::shared_ptr<FakeWindow> window;
    std::shared_ptr<FakeStatusItem> item;
    SharedScan shared{std::make_shared<scan_cache::AppScanState>(),
                      std::make_shared<auto_scan::AutoScanCoordinator>()};
};

ScreenRect rect(double x, double y, double w, double h, Unit position_unit = Unit::Logical,
                Unit size_unit = Unit::Logical) {
    return {{x, y, position_unit}, {w, h, size_unit}};
}

using Monitors = std::vector<FakeDesktop::Monitor>;
// 1920 × 1080 with a top panel 24 points high; the same with the panel at the bottom; a second
// monitor to its right, at scale 1 or (1280 × 1024 points) 2; a small screen.
const FakeDesktop::Monitor kTopPanel{{0, 0, 1920, 1080}, {0, 24, 1920, 1056}};
const Monitors kBottomPanel{{{0, 0, 1920, 1080}, {0, 0, 1920, 1056}}};
const Monitors kTwoMonitors{kTopPanel, {{1920, 0, 1920, 1080}, {1920, 24, 1920, 1056}}};
const Monitors kHiDpiSecond{kTopPanel, {{1920, 0, 1280, 1024}, {1920, 24, 1280, 1000}}};
const Monitors kSmall{{{0, 0, 1366, 768}, {0, 24, 1366, 744}}};
// A second monitor shorter than the first: 1440 × 900, or 1280 × 720 points at scale 2, each
// with a top panel of its own.
const Monitors kShortSecond{kTopPanel, {{1920, 0, 1440, 900}, {1920, 24, 1440, 876}}};
const Monitors kShortHiDpi{kTopPanel, {{1920, 0, 1280, 720}, {1920, 24, 1280, 700}}};

TEST_F(MainWindowTest, PlacesTheWindowUnderTheStatusItemBeforeShowingIt) {
    constexpr auto P = Unit::Physical;
    constexpr auto L = Unit::Logical;
    // The window is 510 × 920 points, in physical pixels at `scale`, unless its size fails. With
    // a work area it is sized first (`size`, in points).
    struct Case {
        const char* name;
        std::optional<ScreenRect> item;
        double scale;
        bool size_fails;
        Monitors monitors;
        std::optional<platform::LogicalPosition> expected;
        const char* size = nullptr;
        std::optional<platform::LogicalPosition> pointer = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"logical item, scale 1", rect(1400, 0, 24, 24), 1, false, {}, {{1157, 30}}},
        {"physical item, scale 2", rect(2800, 0, 48, 48, P, P), 2, false, {}, {{1157, 30}}},
        {"physical position only", rect(2800, 0, 24, 24, P, L), 2, false, {}, {{1157, 30}}},
        {"clamped at 8", rect(100, 0, 24, 24), 1, false, {}, {{8, 30}}},
        {"unreadable size: 510 wide", rect(1400, 0, 24, 24), 2, true, {}, {{1157, 30}}},
        {"no rectangle, no monitor: no move", std::nullopt, 1, false, {}, std::nullopt},
        // Without the item's place: fitted in the top-right corner of the monitor under the
        // pointer, else of the primary (the first) one.
        {"no rectangle: the pointer's monitor",
         std::nullopt,
         1,
         false,
         {kTopPanel, {{1920, 0, 1366, 768}, {1920, 0, 1366, 768}}},
         {{2768, 6}},
         "510 754",
         {{2500, 400}}},
        {"no rectangle, no pointer: the primary monitor",
         std::nullopt,
         1,
         false,
         kTwoMonitors,
         {{1402, 30}},
         "510 920"},
        // Only the point of a click: the item's gap from the panel, wherever the click fell.
        {"a point under a top panel",
         rect(1400, 3, 0, 0, P, P),
         1,
         false,
         {kTopPanel},
         {{1145, 30}},
         "510 920"},
        {"a point over a bottom panel",
         rect(1400, 1070, 0, 0, P, P),
         1,
         false,
         kBottomPanel,
         {{1145, 130}},
         "510 920"},
        {"a point at 2x", rect(2000, 20, 0, 0, P, P), 2, false, kSmall, {{745, 30}}, "510 730"},
        {"a work area that fits",
         rect(1400, 0, 24, 24),
         1,
         false,
         {kTopPanel},
         {{1157, 30}},
         "510 920"},
        {"left edge, work area", rect(100, 0, 24, 24), 1, false, {kTopPanel}, {{8, 30}}, "510 920"},
        {"bottom panel: above",
         rect(1400, 1056, 24, 24),
         1,
         false,
         kBottomPanel,
         {{1157, 130}},
         "510 920"},
        {"right edge: clamped",
         rect(1880, 0, 24, 24),
         1,
         false,
         {kTopPanel},
         {{1410, 30}},
         "510 920"},
        {"second monitor", rect(3800, 0, 24, 24), 1, false, kTwoMonitors, {{3330, 30}}, "510 920"},
        {"second monitor's left",
         rect(1930, 0, 24, 24),
         1,
         false,
         kTwoMonitors,
         {{1928, 30}},
         "510 920"},
        {"second monitor at 2x",
         rect(6000, 0, 48, 48, P, P),
         2,
         false,
         kHiDpiSecond,
         {{2690, 30}},
         "510 920"},
        // Shorter than the window: fitted, 8 points clear of the bottom edge.
        {"small screen", rect(800, 0, 24, 24), 1, false, kSmall, {{557, 30}}, "510 730"},
        {"small screen, unreadable size",
         rect(800, 0, 24, 24),
         1,
         true,
         kSmall,
         {{557, 30}},
         "510 730"},
        {"a shorter second monitor",
         rect(3000, 0, 24, 24),
         1,
         false,
         kShortSecond,
         {{2757, 30}},
         "510 862"},
        {"a shorter second monitor at 2x",
         rect(6000, 0, 48, 48, P, P),
         2,
         false,
         kShortHiDpi,
         {{2690, 30}},
         "510 686"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApp fresh;
        auto target = fresh.desktop->add_window("main");
        (void)fresh.desktop->create_status_item({.id = "brindle-tray"});
        fresh.desktop->fake_status_item("brindle-tray")->set_rect(c.item);
        fresh.desktop->set_monitors(c.monitors);
        fresh.desktop->set_pointer(c.pointer);
        target->set_scale(c.scale);
        target->set_outer_size(
            {static_cast<std::uint32_t>(510 * c.scale), static_cast<std::uint32_t>(920 * c.scale)});
        if (c.size_fails) target->fail("outer_size");
        shared.coordinator->running = true;
        show_main_window(fresh.handle, shared);

        const auto position = target->position();
        ASSERT_EQ(position.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_DOUBLE_EQ(position->x, c.expected->x);
            EXPECT_DOUBLE_EQ(position->y, c.expected->y);
        }
        std::vector<std::string> shown;
        for (const auto& call : target->calls())
            if (call.starts_with("set_position") || call.starts_with("set_size") ||
                call == "show" || call == "unminimize" || call == "set_focus")
                shown.push_back(call.starts_with("set_position") ? "set_position" : call);
        std::vector<std::string> expected_calls{"show", "unminimize", "set_focus"};
        if (c.expected) expected_calls.insert(expected_calls.begin(), "set_position");
        if (c.size)
            expected_calls.insert(expected_calls.begin(), std::string("set_size ") + c.size);
        EXPECT_EQ(shown, expected_calls);
    }
}

// Each show fits the window to the monitor it opens on: a taller one gives the height back, and
// a window that cannot be resized is placed at the size it has.
TEST_F(MainWindowTest, EachShowFitsTheWindowAnewAndAFailedResizeKeepsTheSizeItHas) {
    item->set_rect(rect(1400, 0, 24, 24));
    const auto show_on = [&](const Monitors& monitors) {
        app.desktop->set_monitors(monitors);
        show_main_window(app.handle, shared);
        (void)window->hide();
        const auto calls = window->calls();
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->starts_with("set_size")) return *call;
        return std::string("none");
    };
    EXPECT_EQ(show_on(kSmall), "set_size 510 730");
    EXPECT_EQ(window->outer_size()->height, 730u);
    EXPECT_EQ(show_on({kTopPanel}), "set_size 510 920");
    EXPECT_EQ(window->outer_size()->height, 920u);

    // 744 points of work area below a 920-point window: clamped to the top edge, as it is.
    window->fail("set_size");
    app.desktop->set_monitors(kSmall);
    show_main_window(app.handle, shared);
    EXPECT_DOUBLE_EQ(window->position()->y, 24);
    EXPECT_EQ(window->outer_size()->height, 920u);
}

// A 1440 × 900 monitor with a 1366 × 768 one to its right, whose top panel (49 points) holds the
// item; the window opened from a click on it lies on that monitor. When the monitors or their
// work areas change while it is shown, it is fitted and placed again on what is left, with or
// without the item's place; a hidden window is left alone until its next show.
TEST_F(MainWindowTest, AMonitorChangeWhileTheWindowIsShownFitsAndPlacesItAgain) {
    const FakeDesktop::Monitor left{{0, 0, 1440, 900}, {0, 0, 1440, 900}};
    const Monitors two{left, {{1440, 0, 1366, 768}, {1440, 49, 1366, 719}}};
    const ScreenRect click = rect(2794, 12, 0, 0, Unit::Physical, Unit::Physical);
    struct Case {
        const char* name;
        Monitors after;
        // The item's place after the change: the click's point, kept, or none (its host went).
        bool item_kept;
        bool visible;
        // The window's place and height afterwards; none: nothing was asked of it.
        std::optional<platform::LogicalPosition> position;
        const char* size;
    };
    const std::vector<Case> cases = {
        {"the second monitor off, the item's host with it",
         {left},
         false,
         true,
         {{922, 6}},
         "set_size 510 886"},
        {"the second monitor off, the click's point kept",
         {left},
         true,
         true,
         {{924, 0}},
         "set_size 510 886"},
        {"the panel taller",
         {left, {{1440, 0, 1366, 768}, {1440, 200, 1366, 568}}},
         true,
         true,
         {{2296, 206}},
         "set_size 510 554"},
        {"hidden", {left}, false, false, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApp fresh;
        auto target = fresh.desktop->add_window("main");
        (void)fresh.desktop->create_status_item({.id = "brindle-tray"});
        auto tray = fresh.desktop->fake_status_item("brindle-tray");
        fresh.desktop->set_window_event_handler([&](platform::Window& w, WindowEvent& event) {
            on_main_window_event(fresh.handle, w, event);
        });
        tray->set_rect(click);
        fresh.desktop->set_monitors(two);
        show_main_window(fresh.handle, shared);
        ASSERT_DOUBLE_EQ(target->position()->x, 2296);
        ASSERT_DOUBLE_EQ(target->position()->y, 55);
        if (!c.visible) (void)target->hide();

        fresh.desktop->set_monitors(c.after);
        if (!c.item_kept) tray->set_rect(std::nullopt);
        const std::size_t before = target->calls().size();
        WindowEvent changed{.kind = WindowEvent::Kind::MonitorsChanged};
        fresh.desktop->send_window_event("main", changed);
        std::vector<std::string> asked;
        const auto calls = target->calls();
        for (std::size_t i = before; i < calls.size(); ++i)
            if (calls[i].starts_with("set_") || calls[i] == "show" || calls[i] == "hide")
                asked.push_back(calls[i].starts_with("set_position") ? "set_position" : calls[i]);
        if (!c.position) {
            EXPECT_EQ(asked, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(asked, (std::vector<std::string>{c.size, "set_position"}));
        EXPECT_DOUBLE_EQ(target->position()->x, c.position->x);
        EXPECT_DOUBLE_EQ(target->position()->y, c.position->y);
        EXPECT_TRUE(target->visible());
    }
}

// Every request that fails is dropped and the next one still goes out.
TEST_F(MainWindowTest, ShowDropsEachFailureAndGoesOn) {
    item->set_rect(rect(1400, 0, 24, 24));
    for (const char* call :
         {"scale_factor", "set_position", "show", "unminimize", "set_focus", "is_visible"})
        window->fail(call);
    show_main_window(app.handle, shared);
    EXPECT_EQ(window->calls(),
              (std::vector<std::string>{"scale_factor", "outer_size", "set_position 1157 30",
                                        "show", "unminimize", "set_focus"}));

    // No status item, or one that cannot tell its rectangle: shown where it is.
    for (bool with_item : {false, true}) {
        FakeApp other;
        auto bare = other.desktop->add_window("main");
        if (with_item) {
            (void)other.desktop->create_status_item({.id = "brindle-tray"});
            other.desktop->fake_status_item("brindle-tray")->set_rect(rect(1400, 0, 24, 24));
            other.desktop->fake_status_item("brindle-tray")->fail("rect");
        }
        show_main_window(other.handle, shared);
        EXPECT_EQ(bare->calls(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
    }
}

// A drag moves the window away; the next show puts it back under the item.
TEST_F(MainWindowTest, EveryShowPlacesTheWindowAnew) {
    item->set_rect(rect(1400, 0, 24, 24));
    show_main_window(app.handle, shared);
    (void)window->set_position({300, 400});
    (void)window->hide();
    show_main_window(app.handle, shared);
    EXPECT_DOUBLE_EQ(window->position()->x, 1157);
    EXPECT_DOUBLE_EQ(window->position()->y, 30);
}

TEST_F(MainWindowTest, ShowAsksForACommittedDrainWhenResultsAreMissingOrChangesWait) {
    struct Case {
        const char* name;
        bool results;
        void (*queue)(change_queue::ChangeQueue&);
        bool drain;
    };
    const std::vector<Case> cases = {
        {"no results, empty queue", false, [](change_queue::ChangeQueue&) {}, true},
        {"no results, a path queued", false,
         [](change_queue::ChangeQueue& q) { q.enqueue_path("/home/u/p"); }, true},
        {"results, empty queue", true, [](change_queue::ChangeQueue&) {}, false},
        {"results, a path queued", true,
         [](change_queue::ChangeQueue& q) { q.enqueue_path("/home/u/p"); }, true},
        {"results, a store path queued", true,
         [](change_queue::ChangeQueue& q) { q.enqueue_store("/home/u/.npm/_cacache"); }, true},
        {"results, a category queued", true,
         [](change_queue::ChangeQueue& q) {
             change_queue::DrainBatch batch;
             batch.categories.insert(models::Category::Trash);
             q.restore(std::move(batch));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApp fresh;
        fresh.desktop->add_window("main");
        SharedScan scan{std::make_shared<scan_cache::AppScanState>(),
                        std::make_shared<auto_scan::AutoScanCoordinator>()};
        scan.coordinator->running = true;
        if (c.results) scan.state->items.lock()->emplace_back();
        c.queue(scan.coordinator->queue);

        show_main_window(fresh.handle, scan);
        show_main_window(fresh.handle, scan);
        const std::size_t expected = c.drain ? 2 : 0;
        EXPECT_EQ(fresh.desktop->events.named("auto_scan_started").size(), expected);
        EXPECT_EQ(scan.coordinator->committed_pending.load(), c.drain);
        EXPECT_EQ(scan.coordinator->committed.load(), c.drain);
    }
}

// With no window there is nothing to show, but the drain decision is still made.
TEST_F(MainWindowTest, ShowWithoutAWindowStillDecidesAboutADrain) {
    FakeApp empty;
    show_main_window(empty.handle, shared);
    EXPECT_EQ(empty.desktop->events.named("auto_scan_started").size(), 1u);
    add_result();
    show_main_window(empty.handle, shared);
    EXPECT_EQ(empty.desktop->events.named("auto_scan_started").size(), 1u);
}

TEST_F(MainWindowTest, ToggleHidesAVisibleWindowAndShowsAHiddenOne) {
    add_result();
    toggle_main_window(app.handle, shared);
    EXPECT_TRUE(window->visible());
    EXPECT_TRUE(window->focused());
    toggle_main_window(app.handle, shared);
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(window->calls().back(), "hide");

    // Visibility that cannot be read counts as hidden.
    window->set_visible(true);
    window->fail("is_visible");
    toggle_main_window(app.handle, shared);
    EXPECT_EQ(window->calls().back(), "set_focus");
    EXPECT_EQ(drain_requests(), 0u);

    FakeApp empty;
    toggle_main_window(empty.handle, shared);
    EXPECT_TRUE(empty.desktop->events.events().empty());
}

TEST_F(MainWindowTest, ACloseRequestIsPreventedAndHidesTheSameWindow) {
    add_result();
    show_main_window(app.handle, shared);
    WindowEvent close{.kind = WindowEvent::Kind::CloseRequested};
    app.desktop->send_window_event("main", close);
    EXPECT_TRUE(close.prevent_close);
    EXPECT_FALSE(window->visible());
    show_main_window(app.handle, shared);
    EXPECT_EQ(app.handle.window("main").get(), window.get());
    EXPECT_TRUE(window->visible());
}

TEST_F(MainWindowTest, AFocusLossHidesTheWindowAfterTheBlurDelayUnlessTheFocusCameBack) {
    show_main_window(app.handle, shared);

    window->set_focused(false);
    send(WindowEvent::Kind::Unfocused);
    EXPECT_EQ(app.desktop->advance_main_clock(100ms), 0u);
    window->set_focused(true);
    send(WindowEvent::Kind::Focused);
    EXPECT_EQ(app.desktop->advance_main_clock(100ms), 1u);
    EXPECT_TRUE(window->visible());

    window->set_focused(false);
    send(WindowEvent::Kind::Unfocused);
    EXPECT_EQ(app.desktop->advance_main_clock(159ms), 0u);
    EXPECT_TRUE(window->visible());
    EXPECT_EQ(app.desktop->advance_main_clock(1ms), 1u);
    EXPECT_FALSE(window->visible());
}

// Each loss has its own check and none is cancelled; a focus that cannot be read counts as lost.
TEST_F(MainWindowTest, SeveralBlurChecksMayWaitAndAnUnreadableFocusHides) {
    show_main_window(app.handle, shared);
    send(WindowEvent::Kind::Unfocused);
    app.desktop->advance_main_clock(50ms);
    send(WindowEvent::Kind::Unfocused);
    EXPECT_EQ(app.desktop->advance_main_clock(110ms), 1u);
    EXPECT_TRUE(window->visible());
    window->fail("is_focused");
    EXPECT_EQ(app.desktop->advance_main_clock(50ms), 1u);
    EXPECT_FALSE(window->visible());
}

TEST_F(MainWindowTest, OtherEventsAndOtherWindowsAreIgnored) {
    show_main_window(app.handle, shared);
    const auto before = window->calls();
    for (auto kind : {WindowEvent::Kind::Focused, WindowEvent::Kind::Moved,
                      WindowEvent::Kind::Resized, WindowEvent::Kind::ScaleChanged,
                      WindowEvent::Kind::ThemeChanged, WindowEvent::Kind::Other})
        send(kind);
    EXPECT_EQ(window->calls(), before);

    auto other = app.desktop->add_window("other");
    other->set_visible(true);
    WindowEvent close{.kind = WindowEvent::Kind::CloseRequested};
    app.desktop->send_window_event("other", close);
    send(WindowEvent::Kind::Unfocused, "other");
    app.desktop->advance_main_clock(1s);
    EXPECT_FALSE(close.prevent_close);
    EXPECT_TRUE(other->calls().empty());
}

}  // namespace
}  // namespace brindle::shell
