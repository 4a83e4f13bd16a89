#include "support/fake_dbus.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <future>
#include <vector>

#include "platform/process.hpp"

namespace brindle::testing {

PrivateBus::PrivateBus() {
    const std::string config = (config_ / "bus.conf").string();
    write_text(
        config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:dir=" +
            config_.path().string() +
            "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
    // The daemon forks, prints its address and process id, and its first process exits.
    auto run = platform::run_process(
        {.program = "dbus-daemon",
         .args = {"--config-file=" + config, "--fork", "--print-address=1", "--print-pid=1"}});
    if (!run || run->exit_code != 0) return;
    const std::string& out = run->stdout_bytes;
    const std::size_t line = out.find('\n');
    if (line == std::string::npos) return;
    address_ = out.substr(0, line);
    const std::string pid_text = out.substr(line + 1, out.find('\n', line + 1) - line - 1);
    int pid = -1;
    std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    pid_ = pid;
}

PrivateBus::~PrivateBus() {
    if (pid_ <= 0) return;
    // The daemon is no child of ours; its exit is awaited on a process descriptor, so that its
    // folder goes only once nothing removes its socket there any more.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    ::kill(pid_, SIGTERM);
    if (process < 0) return;
    pollfd ended{.fd = process, .events = POLLIN, .revents = 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(process);
}

namespace {

struct Served {
    FakeDbusService* service;
    std::vector<GDBusMethodInvocation*> unanswered;
};

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* served = static_cast<Served*>(data);
    GVariant* reply =
        served->service->method ? served->service->method(method, parameters) : nullptr;
    if (reply)
        g_dbus_method_invocation_return_value(invocation, reply);
    else
        served->unanswered.push_back(invocation);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* property, GError** error, gpointer data) {
    auto* served = static_cast<Served*>(data);
    GVariant* value = served->service->property ? served->service->property(property) : nullptr;
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    return value;
}

const GDBusInterfaceVTable kVTable = {on_method, on_property, nullptr, {}};

}  // namespace

FakeDbusService::FakeDbusService(const std::string& address, const std::string& bus_name,
                                 const std::string& object_path, const std::string& interface_xml,
                                 MethodReply method_reply, PropertyValue property_value)
    : FakeDbusService(
          Start{}, address, bus_name, object_path, interface_xml,
          method_reply ? MethodCall([reply = std::move(method_reply)](
                                        const std::string& name, GVariant*) { return reply(name); })
                       : MethodCall(),
          std::move(property_value)) {}

FakeDbusService::FakeDbusService(const std::string& address, const std::string& bus_name,
                                 const std::string& object_path, const std::string& interface_xml,
                                 MethodCall method_call)
    : FakeDbusService(Start{}, address, bus_name, object_path, interface_xml,
                      std::move(method_call), {}) {}

FakeDbusService::FakeDbusService(Start, const std::string& address, const std::string& bus_name,
                                 const std::string& object_path, const std::string& interface_xml,
                                 MethodCall method_call, PropertyValue property_value)
    : method(std::move(method_call)), property(std::move(property_value)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<bool> started;
    auto result = started.get_future();
    thread_ = std::thread([&, address, bus_name, object_path, interface_xml] {
        g_main_context_push_thread_default(context_);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node =
            g_dbus_node_info_new_for_xml(("<node>" + interface_xml + "</node>").c_str(), nullptr);
        Served served{this, {}};
        guint registration = 0;
        bool owned = false;
        if (connection && node && node->interfaces && node->interfaces[0]) {
            registration = g_dbus_connection_register_object(connection, object_path.c_str(),
                                                             node->interfaces[0], &kVTable, &served,
                                                             nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", bus_name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) {
                guint32 code = 0;
                g_variant_get(reply, "(u)", &code);
                owned = code == 1;
                g_variant_unref(reply);
            }
        }
        started.set_value(registration != 0 && owned);
        if (registration != 0 && owned) g_main_loop_run(loop_);
        for (GDBusMethodInvocation* invocation : served.unanswered)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Gone", "gone");
        if (registration) g_dbus_connection_unregister_object(connection, registration);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (node) g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context_);
    });
    ready_ = result.get();
}

FakeDbusService::~FakeDbusService() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

}  // namespace brindle::testing
