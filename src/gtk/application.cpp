#include "gtk/application.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>

#include "app/command_line.hpp"
#include "gtk/gtk_desktop.hpp"
#include "platform/session_bus.hpp"

namespace brindle::gtk {

namespace {

using app::LaunchOption;

struct AppState {
    DesktopOptions options;
    std::shared_ptr<GtkDesktop> desktop;
    bool setup_failed = false;
    LaunchOption action = LaunchOption::None;
    // The first activation is this process's own launch; later ones are other launches'.
    bool launched = false;
    // The pending end after the `quit` action's answer, removed if the loop ends first.
    guint quit_source = 0;
};

// Only the desktop entry's own two lines name an action.
LaunchOption launch_action(int argc, char** argv) {
    return app::read_command_line(argc, argv).value_or(LaunchOption::None);
}

// The application's actions on the session bus, under the menu items' identifiers: what a
// desktop action (or anything speaking `org.gtk.Actions` or `org.freedesktop.Application`)
// activates in the running instance.
void on_menu_action(GSimpleAction* action, GVariant*, gpointer data) {
    auto& state = *static_cast<AppState*>(data);
    if (!state.desktop || state.setup_failed) return;
    const std::string id = g_action_get_name(G_ACTION(action));
    if (id != kQuitActionName) {
        state.desktop->choose_menu_item(id);
        return;
    }
    // The bus call that asked for "quit" is answered once this handler returns: the process
    // ends after that answer has left, or the caller hears no reply.
    if (state.quit_source != 0) return;
    state.quit_source = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto& state = *static_cast<AppState*>(data);
            state.quit_source = 0;
            if (GDBusConnection* bus =
                    g_application_get_dbus_connection(g_application_get_default()))
                (void)g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            if (state.desktop && !state.setup_failed)
                state.desktop->choose_menu_item(kQuitActionName);
            return G_SOURCE_REMOVE;
        },
        &state, nullptr);
}

void add_menu_actions(GApplication* app, AppState& state) {
    for (const char* id : {kOpenActionName, kQuitActionName}) {
        g_autoptr(GSimpleAction) action = g_simple_action_new(id, nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(on_menu_action), &state);
        g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    }
}

// A launch with "open" hands it to the running instance over the session bus and is done (0);
// with none running it carries on as the first instance (none: the caller runs the
// application). Registering makes this process the first instance when there is none, so two
// such launches cannot both miss a running one.
std::optional<int> hand_over_open(GApplication* app, AppState& state) {
    if (state.action != LaunchOption::Open) return std::nullopt;
    g_autoptr(GError) error = nullptr;
    if (!g_application_register(app, nullptr, &error)) {
        std::cerr << "brindle: " << (error ? error->message : "cannot register") << '\n';
        return 1;
    }
    if (g_application_get_is_remote(app)) {
        g_action_group_activate_action(G_ACTION_GROUP(app), kOpenActionName, nullptr);
        // The activation is a message without an answer: it leaves before this process does.
        if (GDBusConnection* bus = g_application_get_dbus_connection(app))
            (void)g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        return 0;
    }
    return std::nullopt;
}

void on_startup(GApplication* app, gpointer data) {
    auto& state = *static_cast<AppState*>(data);
    state.desktop = GtkDesktop::create(std::move(state.options));
    if (auto window = state.desktop->main_window()) {
        gtk_application_add_window(GTK_APPLICATION(app), window->gtk_window());
    }
    // The hidden window alone must keep the loop running.
    g_application_hold(app);
    const auto& setup = state.desktop->options().setup;
    if (!setup) return;
    if (auto done = setup(state.desktop->handle()); !done) {
        std::cerr << kSetupFailedPrefix << done.error() << '\n';
        state.setup_failed = true;
        g_application_release(app);
        g_application_quit(app);
    }
}

// A second launch activates the first instance (as does the first launch itself, which is not
// a launch again): the status item opens the window.
void on_activate(GApplication*, gpointer data) {
    auto& state = *static_cast<AppState*>(data);
    if (!state.desktop || state.setup_failed) return;
    // Started by "Open Brindle" with no instance running: the window opens as the menu's does.
    if (std::exchange(state.action, LaunchOption::None) == LaunchOption::Open) {
        state.desktop->choose_menu_item(kOpenActionName);
    }
    if (std::exchange(state.launched, true)) state.desktop->relaunched();
    if (state.desktop->options().activated)
        state.desktop->options().activated(state.desktop->handle());
}

}  // namespace

int quit_running_instance(std::string_view identifier) {
    const std::string name(identifier);
    g_autoptr(GDBusConnection) bus = platform::session_bus(std::chrono::seconds(5));
    // No session bus: no instance that could be reached, so none to end.
    if (bus == nullptr) return 0;
    // The object GApplication exports its actions at: the identifier as a path, as GLib spells it.
    std::string path = "/" + name;
    for (char& c : path) c = c == '.' ? '/' : c == '-' ? '_' : c;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) answer = g_dbus_connection_call_sync(
        bus, name.c_str(), path.c_str(), "org.freedesktop.Application", "ActivateAction",
        g_variant_new("(s@av@a{sv})", kQuitActionName,
                      g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error);
    if (answer != nullptr) return 0;
    // None running (the name has no owner), or the instance ended before it answered.
    g_autoptr(GVariant) owner = platform::call_method(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), "(b)", std::chrono::seconds(5));
    gboolean running = FALSE;
    if (owner != nullptr) g_variant_get(owner, "(b)", &running);
    if (!running) return 0;
    std::cerr << "brindle: " << (error ? error->message : "no answer to quit") << '\n';
    return 1;
}

void release_single_instance() {
    GApplication* app = g_application_get_default();
    if (app == nullptr) return;
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    const char* identifier = g_application_get_application_id(app);
    if (bus == nullptr || identifier == nullptr) return;
    // The name must be free before the new image asks for it, else that one finds the old
    // connection still holding it and hands over to nobody: wait for the bus as long as D-Bus
    // waits by default, since a loaded machine can take seconds to answer.
    constexpr int kAnswerMs = 25'000;
    g_autoptr(GVariant) answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", identifier), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kAnswerMs,
        nullptr, nullptr);
}

std::expected<void, std::string> open_display() {
    // Windows are placed by the application, which Wayland does not allow: XWayland there.
    gdk_set_allowed_backends("x11");
    if (gtk_init_check(nullptr, nullptr)) return {};
    const char* name = g_getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return std::unexpected(std::string("cannot open a display: DISPLAY is unset"));
    return std::unexpected("cannot open display " + std::string(name));
}

int run_application(DesktopOptions options, int argc, char** argv) {
    // As `open_display` has it, for a caller that leaves the display to GTK.
    gdk_set_allowed_backends("x11");
    // Before anything can replace the executable.
    if (!options.process_image) {
        if (auto image = platform::updater::current_process_image(argc, argv))
            options.process_image = std::move(*image);
    }
    AppState state{std::move(options), nullptr};
    state.action = launch_action(argc, argv);
    const std::string identifier = state.options.context->manifest.identifier;
    // "Quit" builds nothing: the running instance, if any, is asked to end.
    if (state.action == LaunchOption::Quit) return quit_running_instance(identifier);
    g_autoptr(GtkApplication) app =
        gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app, "startup", G_CALLBACK(on_startup), &state);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), &state);
    add_menu_actions(G_APPLICATION(app), state);
    if (auto done = hand_over_open(G_APPLICATION(app), state)) {
        // Registered without a run of its own, the application would warn as it is finalized;
        // the process ends now, so it is left to end with it.
        if (g_application_get_is_registered(G_APPLICATION(app))) (void)g_steal_pointer(&app);
        return *done;
    }
    // GLib's own options (`--help`, `--gapplication-service`) are not offered: the application
    // takes none.
    char* program[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    const int status = g_application_run(G_APPLICATION(app), argc > 0 ? 1 : 0, program);
    if (state.quit_source != 0) g_source_remove(state.quit_source);
    if (state.desktop) state.desktop->close();
    state.desktop.reset();
    return state.setup_failed ? kSetupFailedStatus : status;
}

}  // namespace brindle::gtk
