#include "gtk/application.hpp"

#include <gtk/gtk.h>

#include <iostream>
#include <utility>

#include "gtk/gtk_desktop.hpp"

namespace brindle::gtk {

namespace {

struct AppState {
    DesktopOptions options;
    std::shared_ptr<GtkDesktop> desktop;
    bool setup_failed = false;
};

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

// A second launch activates the first instance (as does the first launch itself): the status
// item decides.
void on_activate(GApplication*, gpointer data) {
    auto& state = *static_cast<AppState*>(data);
    if (!state.desktop || state.setup_failed) return;
    state.desktop->relaunched();
    if (state.desktop->options().activated)
        state.desktop->options().activated(state.desktop->handle());
}

}  // namespace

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
    const std::string identifier = state.options.context->manifest.identifier;
    g_autoptr(GtkApplication) app =
        gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app, "startup", G_CALLBACK(on_startup), &state);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), &state);
    // The application takes no command-line options.
    char* program[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    const int status = g_application_run(G_APPLICATION(app), argc > 0 ? 1 : 0, program);
    if (state.desktop) state.desktop->close();
    state.desktop.reset();
    return state.setup_failed ? kSetupFailedStatus : status;
}

}  // namespace brindle::gtk
