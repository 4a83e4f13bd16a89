/*
 * Asks desktop D-Bus services how long the user has been idle. `session_bus_idle_seconds` tries
 * Mutter's idle monitor, then the freedesktop ScreenSaver, on the session bus.
 * `logind_idle_seconds` reads the session's IdleHint and IdleSinceHint on the system bus. Each
 * public function takes a connection from `session_bus` or `system_bus` and drops its reference
 * before returning, and every reply variant is released once its value is taken.
 */
#include "platform/dbus_idle.hpp"

#include <gio/gio.h>

#include "platform/clock.hpp"
#include "platform/session_bus.hpp"

namespace brindle::platform {

namespace {

constexpr std::uint64_t kMicrosPerSecond = 1'000'000;

// A property of logind's session of this process, or null.
GVariant* session_property(GDBusConnection* connection, const char* property,
                           std::chrono::milliseconds timeout) {
    // The "auto" session path names the caller's own session; the "(v)" reply is unwrapped, and
    // the caller owns the returned variant.
    GVariant* reply = call_method(
        connection, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.login1.Session", property), "(v)", timeout);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

std::optional<std::uint64_t> logind_idle(GDBusConnection* connection,
                                         std::chrono::milliseconds timeout) {
    GVariant* hint = session_property(connection, "IdleHint", timeout);
    if (!hint) return std::nullopt;
    // A value of any other type counts as no answer.
    if (!g_variant_is_of_type(hint, G_VARIANT_TYPE_BOOLEAN)) {
        g_variant_unref(hint);
        return std::nullopt;
    }
    const bool idle = g_variant_get_boolean(hint);
    g_variant_unref(hint);
    // A clear hint means active, so IdleSinceHint is not asked for.
    if (!idle) return 0;
    GVariant* since = session_property(connection, "IdleSinceHint", timeout);
    if (!since) return std::nullopt;
    if (!g_variant_is_of_type(since, G_VARIANT_TYPE_UINT64)) {
        g_variant_unref(since);
        return std::nullopt;
    }
    const std::uint64_t since_us = g_variant_get_uint64(since);
    g_variant_unref(since);
    const std::int64_t now = now_unix_seconds();
    // IdleSinceHint is in microseconds since the epoch, truncated to seconds: 5,500,000 µs gives 5
    // s, and with now at 95 the result is 90.
    const std::uint64_t since_s = since_us / kMicrosPerSecond;
    // An unknown start (0) or one in the future says nothing of how long: read it as active.
    if (since_us == 0 || now < 0 || since_s > static_cast<std::uint64_t>(now)) return 0;
    return static_cast<std::uint64_t>(now) - since_s;
}

}  // namespace

std::optional<std::uint64_t> session_bus_idle_seconds(std::chrono::milliseconds timeout) {
    GDBusConnection* connection = session_bus(timeout);
    if (!connection) return std::nullopt;
    std::optional<std::uint64_t> seconds;
    if (GVariant* reply = call_method(
            connection, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
            "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, "(t)", timeout)) {
        // Milliseconds truncated to whole seconds: 2,999 ms gives 2.
        guint64 ms = 0;
        g_variant_get(reply, "(t)", &ms);
        g_variant_unref(reply);
        seconds = ms / 1000;
    } else if (GVariant* reply = call_method(
                   connection, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                   "org.freedesktop.ScreenSaver", "GetSessionIdleTime", nullptr, "(u)", timeout)) {
        // Reached only when Mutter gives no reply; this service already answers in seconds.
        guint32 s = 0;
        g_variant_get(reply, "(u)", &s);
        g_variant_unref(reply);
        seconds = s;
    }
    // Drops this call's reference to the connection on every path after it was obtained.
    g_object_unref(connection);
    return seconds;
}

std::optional<std::uint64_t> logind_idle_seconds(std::chrono::milliseconds timeout) {
    GDBusConnection* connection = system_bus(timeout);
    if (!connection) return std::nullopt;
    std::optional<std::uint64_t> seconds = logind_idle(connection, timeout);
    g_object_unref(connection);
    return seconds;
}

}  // namespace brindle::platform
