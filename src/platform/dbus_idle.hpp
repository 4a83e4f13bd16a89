#pragma once

// The user's idle time from the desktop's D-Bus services, where the system has no `ioreg`.
// Nothing here reads input devices. Each bus is reached through one connection kept for the
// process and made again when the bus address changes or the bus goes away; connecting and
// every call give up after `timeout`. Services are never started for the asking. Safe on any
// thread.

#include <chrono>
#include <cstdint>
#include <optional>

namespace brindle::platform {

// The session bus (DBUS_SESSION_BUS_ADDRESS, else `$XDG_RUNTIME_DIR/bus`): GNOME's
// org.gnome.Mutter.IdleMonitor GetIdletime (milliseconds), then org.freedesktop.ScreenSaver
// GetSessionIdleTime (seconds), in whole seconds; none when neither answers.
std::optional<std::uint64_t> session_bus_idle_seconds(std::chrono::milliseconds timeout);

// The system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket): logind's IdleHint of this
// process's session, with IdleSinceHint for how long; 0 while the hint is clear. None when
// logind does not answer.
std::optional<std::uint64_t> logind_idle_seconds(std::chrono::milliseconds timeout);

}  // namespace brindle::platform
