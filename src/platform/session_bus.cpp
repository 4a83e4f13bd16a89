#include "platform/session_bus.hpp"

#include <mutex>
#include <optional>
#include <string>

#include "platform/env.hpp"
#include "platform/file_stat.hpp"

namespace brindle::platform {

namespace {

// The standard system bus socket of the D-Bus specification.
constexpr const char* kSystemBusDefault = "unix:path=/var/run/dbus/system_bus_socket";

// One bus connection kept between calls: the idle watcher asks every second.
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

}  // namespace

GDBusConnection* session_bus(std::chrono::milliseconds timeout) {
    const std::optional<std::string> address = session_bus_address();
    if (!address) return nullptr;
    return connection_for(session_cache(), *address, timeout);
}

GDBusConnection* system_bus(std::chrono::milliseconds timeout) {
    return connection_for(system_cache(), system_bus_address(), timeout);
}

GVariant* call_method(GDBusConnection* connection, const char* name, const char* path,
                      const char* interface, const char* method, GVariant* parameters,
                      const char* reply_type, std::chrono::milliseconds timeout,
                      Activation activation) {
    const auto flags = activation == Activation::Allowed ? G_DBUS_CALL_FLAGS_NONE
                                                         : G_DBUS_CALL_FLAGS_NO_AUTO_START;
    return g_dbus_connection_call_sync(connection, name, path, interface, method, parameters,
                                       G_VARIANT_TYPE(reply_type), flags,
                                       static_cast<gint>(timeout_ms(timeout)), nullptr, nullptr);
}

}  // namespace brindle::platform
