/*
 * Tests how the tray icon and its menu drive the main window. Only a left-button release toggles
 * the window, the menu's "open" shows it, and "quit" exits with status zero. The fixture builds a
 * fake desktop with the window "main", a drain marked as running and one stored scan result.
 */
#include "shell/tray.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/fake_desktop.hpp"

namespace brindle::shell {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::StatusItemEvent;
using testing::FakeApp;

class TrayTest : public ::testing::Test {
  protected:
    TrayTest() {
        window = app.desktop->add_window("main");
        // Marked as running, so a drain request is announced but starts nothing.
        shared.coordinator->running = true;
        // With a result present and an empty change queue, showing the window asks for no drain.
        shared.state->items.lock()->emplace_back();
    }

    FakeApp app;
    std::shared_ptr<testing::FakeWindow> window;
    SharedScan shared{std::make_shared<scan_cache::AppScanState>(),
                      std::make_shared<auto_scan::AutoScanCoordinator>()};
};

TEST_F(TrayTest, OnlyTheLeftButtonGoingUpTogglesTheWindow) {
    using Kind = StatusItemEvent::Kind;
    // Each event differs from a left-button Click going Up in its kind, its button or its state.
    const std::vector<StatusItemEvent> ignored = {
        {Kind::Click, MouseButton::Right, ButtonState::Up, {}},
        {Kind::Click, MouseButton::Right, ButtonState::Down, {}},
        {Kind::Click, MouseButton::Middle, ButtonState::Up, {}},
        {Kind::Click, MouseButton::Left, ButtonState::Down, {}},
        {Kind::DoubleClick, MouseButton::Left, ButtonState::Up, {}},
        {Kind::Enter, MouseButton::Left, ButtonState::Up, {}},
        {Kind::Move, MouseButton::Left, ButtonState::Up, {}},
        {Kind::Leave, MouseButton::Left, ButtonState::Up, {}},
    };
    for (const auto& event : ignored) on_tray_icon_click(app.handle, event, shared);
    EXPECT_TRUE(window->calls().empty());

    const StatusItemEvent left_up{Kind::Click, MouseButton::Left, ButtonState::Up, {}};
    on_tray_icon_click(app.handle, left_up, shared);
    EXPECT_TRUE(window->visible());
    // The window is now visible, so the same release hides it.
    on_tray_icon_click(app.handle, left_up, shared);
    EXPECT_FALSE(window->visible());
}

TEST_F(TrayTest, TheMenuOpensTheWindowOrQuitsWithStatusZero) {
    // An unknown menu id neither touches the window nor sets an exit code.
    on_tray_menu_event(app.handle, {"elsewhere"}, shared);
    EXPECT_TRUE(window->calls().empty());
    EXPECT_FALSE(app.desktop->exit_code());

    on_tray_menu_event(app.handle, {"open"}, shared);
    EXPECT_TRUE(window->visible());
    // "Open" on a visible window shows it again rather than toggling it away.
    on_tray_menu_event(app.handle, {"open"}, shared);
    EXPECT_TRUE(window->visible());
    EXPECT_FALSE(app.desktop->exit_code());

    // The exit code is optional, so the earlier EXPECT_FALSE checks that none was set, and this
    // line checks that zero was set.
    on_tray_menu_event(app.handle, {"quit"}, shared);
    EXPECT_EQ(app.desktop->exit_code(), 0);
}

}  // namespace
}  // namespace brindle::shell
