#include "gtk/framework.hpp"

#include <glib-unix.h>

#include <csignal>
#include <utility>

#include "gtk/application.hpp"
#include "platform/runtime.hpp"

namespace brindle::gtk {

namespace {

// Checks the plugins against those the layer provides; the first unknown one is the error.
std::expected<void, std::string> check_plugins(const std::vector<std::string>& plugins) {
    for (const std::string& plugin : plugins) {
        bool known = false;
        for (std::string_view provided : app::kPlugins) known = known || plugin == provided;
        if (!known) return std::unexpected("no plugin named " + plugin);
    }
    return {};
}

// A signal asking the process to end ends it as "Quit" does.
void end_on_signals(const platform::AppHandle& app) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        g_unix_signal_add_full(
            G_PRIORITY_HIGH, signal,
            [](gpointer data) -> gboolean {
                static_cast<platform::AppHandle*>(data)->exit(0);
                return G_SOURCE_REMOVE;
            },
            new platform::AppHandle(app),
            [](gpointer data) { delete static_cast<platform::AppHandle*>(data); });
    }
}

}  // namespace

std::expected<int, std::string> GtkFramework::run(
    app::AppBuilder builder, std::shared_ptr<const manifest::AppContext> context,
    app::RunEventHandler on_run_event) {
    if (auto plugins = check_plugins(builder.plugins); !plugins)
        return std::unexpected(plugins.error());
    if (!context || context->window("main") == nullptr)
        return std::unexpected(std::string("the context defines no window \"main\""));
    if (auto display = open_display(); !display) return std::unexpected(display.error());

    DesktopOptions options;
    options.context = std::move(context);
    options.runtime = std::make_shared<platform::PooledRuntime>();
    options.state = builder.state;
    options.dispatcher = std::move(builder.dispatcher);
    options.setup = [on_window_event = std::move(builder.on_window_event),
                     setup = std::move(builder.setup),
                     on_run_event](const platform::AppHandle& app) -> platform::Outcome<void> {
        end_on_signals(app);
        if (on_window_event) {
            app.desktop().set_window_event_handler(
                [app, on_window_event](platform::Window& window, platform::WindowEvent& event) {
                    on_window_event(app, window, event);
                });
        }
        if (setup) {
            if (auto done = setup(app); !done) return done;
        }
        if (on_run_event) on_run_event(app, app::RunEvent::Ready);
        return {};
    };
    options.activated = [on_run_event](const platform::AppHandle& app) {
        if (on_run_event) on_run_event(app, app::RunEvent::Reopen);
    };
    return run_application(std::move(options), argc_, argv_);
}

}  // namespace brindle::gtk
