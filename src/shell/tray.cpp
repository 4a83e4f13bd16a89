/*
 * Routes the status item's menu choices and clicks to exiting the process or to showing or
 * toggling the main window, handing the shared scan state on so a show can ask for a drain.
 */
#include "shell/tray.hpp"

namespace brindle::shell {

using platform::StatusItemEvent;

void on_tray_menu_event(const platform::AppHandle& app, const platform::MenuEvent& event,
                        const SharedScan& shared) {
    if (event.id == kMenuQuitId) {
        app.exit(kQuitExitCode);
    } else if (event.id == kMenuOpenId) {
        show_main_window(app, shared);
    }
}

void on_tray_icon_click(const platform::AppHandle& app, const StatusItemEvent& event,
                        const SharedScan& shared) {
    // Acting on the release only keeps one press from toggling twice.
    if (event.kind == StatusItemEvent::Kind::Click && event.button == platform::MouseButton::Left &&
        event.state == platform::ButtonState::Up)
        toggle_main_window(app, shared);
}

}  // namespace brindle::shell
