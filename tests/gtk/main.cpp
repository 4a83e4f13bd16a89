#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "disk/icon.hpp"
#include "gtk/application.hpp"
#include "gtk/gtk_support.hpp"
#include "gtk/main_window.hpp"
#include "gtk/status_host.hpp"
#include "gtk/status_item.hpp"
#include "manifest/embedded.hpp"
#include "support/temp_home.hpp"

namespace {

// Ends the application's main loop after `seconds`.
void quit_after(int seconds) {
    g_timeout_add_seconds(
        static_cast<guint>(seconds),
        [](gpointer) -> gboolean {
            g_application_quit(g_application_get_default());
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// The application's main loop over the embedded page, quitting by itself after `seconds`: what
// the single-instance test launches twice.
int run_instance(int seconds) {
    using namespace brindle;
    gtk::DesktopOptions options;
    options.context = std::make_shared<const manifest::AppContext>(
        manifest::build_app_context(manifest::embedded_assets()));
    options.setup = [seconds](const platform::AppHandle&) -> platform::Outcome<void> {
        quit_after(seconds);
        return {};
    };
    return gtk::run_application(std::move(options), 0, nullptr);
}

// Quits the tray instance once its window has been shown and its search for a host has ended.
void tray_instance_progress(bool shown, bool ended) {
    static bool was_shown = false;
    static bool has_ended = false;
    was_shown = was_shown || shown;
    has_ended = has_ended || ended;
    if (was_shown && has_ended) g_application_quit(g_application_get_default());
}

// The application with its status item, under an identifier of its own and with a host wait of
// `wait_ms`, its standard error going to `log`, started as `brindle ACTION` when an action is
// given: "open" shows the window and says so; once the search for a host has ended with none,
// "search ended" is written. It quits once both have happened, or after `seconds`.
int run_tray_instance(int seconds, const char* log, int wait_ms, const char* action) {
    using namespace brindle;
    if (std::freopen(log, "a", stderr) == nullptr) return 2;
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    auto context = manifest::build_app_context(manifest::embedded_assets());
    context.manifest.identifier += ".tray-test";
    gtk::DesktopOptions options;
    options.context = std::make_shared<const manifest::AppContext>(std::move(context));
    options.status_host_wait = std::chrono::milliseconds(wait_ms);
    options.setup = [seconds](const platform::AppHandle& app) -> platform::Outcome<void> {
        platform::StatusItemSpec spec;
        spec.id = "brindle-tray";
        spec.icon = disk::status_icon(models::DiskPressure::Ok);
        spec.tooltip = "Brindle";
        spec.menu = brindle::testing::gtk::tray_menu();
        spec.on_menu_event = [](const platform::AppHandle& app, const platform::MenuEvent& event) {
            if (event.id != "open") return;
            auto window = app.window("main");
            if (window && window->show() && window->is_visible().value_or(false)) {
                std::fputs("window shown\n", stderr);
                tray_instance_progress(true, false);
            }
        };
        auto made = app.desktop().create_status_item(std::move(spec));
        if (!made) {
            std::fprintf(stderr, "no status item: %s\n", made.error().c_str());
        } else {
            g_timeout_add_full(
                G_PRIORITY_DEFAULT, 20,
                [](gpointer data) -> gboolean {
                    auto item = static_cast<std::weak_ptr<platform::StatusItem>*>(data)->lock();
                    auto* gtk_item = dynamic_cast<gtk::GtkStatusItem*>(item.get());
                    if (gtk_item == nullptr) return G_SOURCE_REMOVE;
                    if (gtk_item->host() != gtk::GtkStatusItem::Host::Nowhere)
                        return G_SOURCE_CONTINUE;
                    std::fputs("search ended\n", stderr);
                    tray_instance_progress(false, true);
                    return G_SOURCE_REMOVE;
                },
                new std::weak_ptr<platform::StatusItem>(*made),
                [](gpointer data) {
                    delete static_cast<std::weak_ptr<platform::StatusItem>*>(data);
                });
        }
        quit_after(seconds);
        return {};
    };
    char program[] = "brindle";
    std::string option = action != nullptr ? action : "";
    char* argv[] = {program, option.data(), nullptr};
    return gtk::run_application(std::move(options), action != nullptr ? 2 : 1, argv);
}

// The application under the identifier `identifier`, which notes each start as primary (its
// process id, a line of `log`) and restarts once from its page, through the bridge, after its
// first start; it quits by itself after `seconds`. What the restart test launches.
int run_restarting_instance(int argc, char** argv) {
    using namespace brindle;
    const std::string log = argv[2];
    const std::string identifier = argv[3];
    const int seconds = std::atoi(argv[4]);
    auto context = manifest::build_app_context(manifest::embedded_assets());
    context.manifest.identifier = identifier;
    gtk::DesktopOptions options;
    options.context = std::make_shared<const manifest::AppContext>(std::move(context));
    options.setup = [log, seconds](const platform::AppHandle& app) -> platform::Outcome<void> {
        std::string before = brindle::testing::read_text(log);
        brindle::testing::write_text(log, before + std::to_string(::getpid()) + "\n");
        quit_after(seconds);
        if (!before.empty()) return {};
        // The first run's bus connection stays open across the exec, as it does for a bus that
        // has not yet seen the old process go: the name is free for the new run only if the old
        // one let go of it.
        GDBusConnection* bus = g_application_get_dbus_connection(g_application_get_default());
        GIOStream* stream = bus ? g_dbus_connection_get_stream(bus) : nullptr;
        if (stream && G_IS_SOCKET_CONNECTION(stream)) {
            const int fd =
                g_socket_get_fd(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream)));
            ::fcntl(fd, F_SETFD, 0);
        }
        auto window = std::dynamic_pointer_cast<gtk::GtkMainWindow>(app.window("main"));
        if (!window) return {};
        // Once the page has loaded: the view reports no load at all until its web process has
        // started, which on a loaded machine comes long after this, and a script run before it
        // finds no bridge.
        g_signal_connect(window->web_view(), "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                             if (event != WEBKIT_LOAD_FINISHED) return;
                             webkit_web_view_evaluate_javascript(
                                 view, "window.__ipc.invoke('platform.process.restart', {})", -1,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
                         }),
                         nullptr);
        return {};
    };
    return gtk::run_application(std::move(options), argc, argv);
}

// The application whose setup hook fails, under an identifier of its own: what the layer's
// report of a failed setup is tested on. Its activation, which a running loop would deliver,
// says so on standard error.
int run_failing_setup_instance() {
    using namespace brindle;
    auto context = manifest::build_app_context(manifest::embedded_assets());
    context.manifest.identifier += ".failing-setup";
    gtk::DesktopOptions options;
    options.context = std::make_shared<const manifest::AppContext>(std::move(context));
    options.setup = [](const platform::AppHandle&) -> platform::Outcome<void> {
        return std::unexpected("no status item");
    };
    options.activated = [](const platform::AppHandle&) { std::fputs("activated\n", stderr); };
    return gtk::run_application(std::move(options), 0, nullptr);
}

// Closes the desktop the tests share once they have all run.
class SharedDesktopEnd : public ::testing::Environment {
  public:
    void TearDown() override { brindle::testing::gtk::SharedDesktop::end(); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--application-for") {
        return run_instance(std::atoi(argv[2]));
    }
    if (argc == 3 && std::string_view(argv[1]) == "--xembed-tray-while") {
        return brindle::testing::gtk::run_xembed_tray(argv[2]);
    }
    if ((argc == 5 || argc == 6) && std::string_view(argv[1]) == "--tray-application-for") {
        return run_tray_instance(std::atoi(argv[2]), argv[3], std::atoi(argv[4]),
                                 argc == 6 ? argv[5] : nullptr);
    }
    if (argc == 3 && std::string_view(argv[1]) == "--menu-grab-while") {
        return brindle::testing::gtk::run_menu_grab_while(argv[2]);
    }
    if (argc == 2 && std::string_view(argv[1]) == "--status-host") {
        return brindle::testing::gtk::run_status_host();
    }
    if (argc == 2 && std::string_view(argv[1]) == "--failing-setup") {
        return run_failing_setup_instance();
    }
    if (argc == 5 && std::string_view(argv[1]) == "--restarting-application") {
        return run_restarting_instance(argc, argv);
    }
    // Before GLib reads them once for the process: the tests start as where none is set.
    brindle::testing::clear_xdg_base_dirs();
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("these tests need an X display\n", stderr);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new SharedDesktopEnd);
    return RUN_ALL_TESTS();
}
