#pragma once

#include <string_view>

#include "platform/desktop.hpp"
#include "shell/window.hpp"

namespace brindle::shell {

inline constexpr std::string_view kMenuOpenId = "open";
inline constexpr std::string_view kMenuQuitId = "quit";
inline constexpr int kQuitExitCode = 0;

// The status item's menu handler: `quit` ends the process with status 0 (between stored-file
// writes, see `AppHandle::exit`); `open` shows the window; any other item is ignored.
void on_tray_menu_event(const platform::AppHandle& app, const platform::MenuEvent& event,
                        const SharedScan& shared);

// The status item's event handler: the left button going up toggles the window; every other
// event (the button going down, other buttons, double clicks, the pointer entering, moving over
// or leaving the item) is ignored.
void on_tray_icon_click(const platform::AppHandle& app, const platform::StatusItemEvent& event,
                        const SharedScan& shared);

}  // namespace brindle::shell
