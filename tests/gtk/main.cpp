#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "disk/icon.hpp"
#include "gtk/application.hpp"
#include "gtk/gtk_support.hpp"
#include "gtk/status_host.hpp"
#include "manifest/embedded.hpp"

namespace {

// Ends the running application after `seconds`.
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
    options.setup = [seconds](const platform::AppHandle&) { quit_after(seconds); };
    return gtk::run_application(std::move(options), 0, nullptr);
}

// The application with its status item, under an identifier of its own and with a short host
// wait, its standard error going to `log`: "open" shows the window, says so and quits.
int run_tray_instance(int seconds, const char* log) {
    using namespace brindle;
    if (std::freopen(log, "a", stderr) == nullptr) return 2;
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    auto context = manifest::build_app_context(manifest::embedded_assets());
    context.manifest.identifier += ".tray-test";
    gtk::DesktopOptions options;
    options.context = std::make_shared<const manifest::AppContext>(std::move(context));
    options.status_host_wait = std::chrono::milliseconds(100);
    options.setup = [seconds](const platform::AppHandle& app) {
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
            }
            g_application_quit(g_application_get_default());
        };
        if (auto made = app.desktop().create_status_item(std::move(spec)); !made) {
            std::fprintf(stderr, "no status item: %s\n", made.error().c_str());
        }
        quit_after(seconds);
    };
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
    if (argc == 4 && std::string_view(argv[1]) == "--tray-application-for") {
        return run_tray_instance(std::atoi(argv[2]), argv[3]);
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("these tests need an X display\n", stderr);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new SharedDesktopEnd);
    return RUN_ALL_TESTS();
}
