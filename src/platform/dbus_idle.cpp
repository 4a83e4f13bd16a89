#include "platform/dbus_idle.hpp"

#include <gio/gio.h>

#include <mutex>
#include <string>

#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/file_stat.hpp"

namespace brindle::platform {

namespace {

// The standard system bus socket of the D-Bus specification.
constexpr const char* kSystemBusDefault = "unix:path=/var/run/dbus/system_bus_socket";

constexpr std::uint64_t kMicrosPerSecond = 1'000'000;

// One bus connection kept between probes; the watcher asks every second.
struct CachedBus {
    std::mutex mutex;
    std::string address;
    GDBusConnection* connection = nullptr;
};

// Never destroyed: the connection's worker thread may outlive static destruction.
CachedBus& session_cache() {
    static auto* bus = new CachedBus;
    return *bus;
}

CachedBus& system_cache() {
    static auto* bus = new CachedBus;
    return *bus;
}

std::optional<std::string> nonempty_env(const char* name) {
    std::optional<std::string> value = env_value(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// The session bus address, without GLib's fallback of launching a bus.
std::optional<std::string> session_bus_address() {
    if (auto address = nonempty_env("DBUS_SESSION_BUS_ADDRESS")) return address;
    const std::optional<std::string> runtime = nonempty_env("XDG_RUNTIME_DIR");
    if (!runtime) return std::nullopt;
    const std::string socket = *runtime + "/bus";
    if (!file_stat(socket, true)) return std::nullopt;
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

std::string system_bus_address() {
    return nonempty_env("DBUS_SYSTEM_BUS_ADDRESS").value_or(kSystemBusDefault);
}

guint timeout_ms(std::chrono::milliseconds timeout) {
    return static_cast<guint>(timeout.count() > 0 ? timeout.count() : 1);
}

struct PendingConnect {
    GDBusConnection* connection = nullptr;
    bool done = false;
};

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingConnect*>(data);
    pending->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
    pending->done = true;
}

gboolean on_connect_timeout(gpointer cancellable) {
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    return G_SOURCE_REMOVE;
}

// A new connection to the bus at `address`, or null when it cannot be made in time. The
// synchronous call has no time-out, so the asynchronous one runs in a private main context and
// is cancelled when the timer fires.
GDBusConnection* connect_bus(const std::string& address, std::chrono::milliseconds timeout) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    PendingConnect pending;
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, on_connected, &pending);
    GSource* timer = g_timeout_source_new(timeout_ms(timeout));
    g_source_set_callback(timer, on_connect_timeout, cancellable, nullptr);
    g_source_attach(timer, context);
    while (!pending.done) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return pending.connection;
}

// A reference to the kept connection for `address`, made when there is none, when the address
// changed or when the bus closed it; null when the bus cannot be reached.
GDBusConnection* connection_for(CachedBus& bus, const std::string& address,
                                std::chrono::milliseconds timeout) {
    std::lock_guard lock(bus.mutex);
    if (bus.connection && (bus.address != address || g_dbus_connection_is_closed(bus.connection))) {
        g_object_unref(bus.connection);
        bus.connection = nullptr;
    }
    if (!bus.connection) {
        bus.connection = connect_bus(address, timeout);
        bus.address = address;
    }
    return bus.connection ? G_DBUS_CONNECTION(g_object_ref(bus.connection)) : nullptr;
}

// The reply of one method call (of type `reply_type`), or null on any error or time-out.
GVariant* call(GDBusConnection* connection, const char* name, const char* path,
               const char* interface, const char* method, GVariant* parameters,
               const char* reply_type, std::chrono::milliseconds timeout) {
    return g_dbus_connection_call_sync(connection, name, path, interface, method, parameters,
                                       G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                       static_cast<gint>(timeout_ms(timeout)), nullptr, nullptr);
}

// A property of logind's session of this process, or null.
GVariant* session_property(GDBusConnection* connection, const char* property,
                           std::chrono::milliseconds timeout) {
    GVariant* reply =
        call(connection, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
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
    if (!g_variant_is_of_type(hint, G_VARIANT_TYPE_BOOLEAN)) {
        g_variant_unref(hint);
        return std::nullopt;
    }
    const bool idle = g_variant_get_boolean(hint);
    g_variant_unref(hint);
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
    const std::uint64_t since_s = since_us / kMicrosPerSecond;
    // An unknown start (0) or one in the future says nothing of how long: read it as active.
    if (since_us == 0 || now < 0 || since_s > static_cast<std::uint64_t>(now)) return 0;
    return static_cast<std::uint64_t>(now) - since_s;
}

}  // namespace

std::optional<std::uint64_t> session_bus_idle_seconds(std::chrono::milliseconds timeout) {
    const std::optional<std::string> address = session_bus_address();
    if (!address) return std::nullopt;
    GDBusConnection* connection = connection_for(session_cache(), *address, timeout);
    if (!connection) return std::nullopt;
    std::optional<std::uint64_t> seconds;
    if (GVariant* reply =
            call(connection, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                 "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, "(t)", timeout)) {
        guint64 ms = 0;
        g_variant_get(reply, "(t)", &ms);
        g_variant_unref(reply);
        seconds = ms / 1000;
    } else if (GVariant* reply = call(connection, "org.freedesktop.ScreenSaver",
                                      "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                      "GetSessionIdleTime", nullptr, "(u)", timeout)) {
        guint32 s = 0;
        g_variant_get(reply, "(u)", &s);
        g_variant_unref(reply);
        seconds = s;
    }
    g_object_unref(connection);
    return seconds;
}

std::optional<std::uint64_t> logind_idle_seconds(std::chrono::milliseconds timeout) {
    GDBusConnection* connection = connection_for(system_cache(), system_bus_address(), timeout);
    if (!connection) return std::nullopt;
    std::optional<std::uint64_t> seconds = logind_idle(connection, timeout);
    g_object_unref(connection);
    return seconds;
}

}  // namespace brindle::platform
