#pragma once

// The desktop's two message buses. Each is reached through one connection kept for the process
// and made again when the bus address changes or the bus goes away; connecting and every call
// give up after their time-out, and no bus is ever launched for the asking. Safe on any thread.

#include <gio/gio.h>

#include <chrono>

namespace brindle::platform {

// A new reference to the session bus connection (DBUS_SESSION_BUS_ADDRESS, else
// `$XDG_RUNTIME_DIR/bus`), which the caller releases with g_object_unref; null when there is no
// session bus or it cannot be reached within `timeout`.
GDBusConnection* session_bus(std::chrono::milliseconds timeout);

// The same for the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket).
GDBusConnection* system_bus(std::chrono::milliseconds timeout);

// Whether the bus may start a service that is not running to answer a call.
enum class Activation : bool { Never, Allowed };

// The reply of one method call, of type `reply_type` (the caller unrefs it), or null on any
// error or time-out. `parameters`, when floating, is consumed.
GVariant* call_method(GDBusConnection* connection, const char* name, const char* path,
                      const char* interface, const char* method, GVariant* parameters,
                      const char* reply_type, std::chrono::milliseconds timeout,
                      Activation activation = Activation::Never);

}  // namespace brindle::platform
