#include "app/startup.hpp"

#include <iostream>
#include <utility>

#include "auto_scan/drain.hpp"
#include "auto_scan/loop.hpp"
#include "commands/dispatch.hpp"
#include "disk/icon.hpp"
#include "disk/monitor.hpp"
#include "platform/writer_guard.hpp"
#include "shell/chrome.hpp"
#include "shell/tray.hpp"
#include "watch/watch.hpp"

namespace brindle::app {

namespace {

// The loop's question whether the window is visible, answered on the main thread; a window that
// is gone, or cannot say, counts as hidden.
auto_scan::VisibilityQuestion window_visibility(const platform::AppHandle& app) {
    return [app](std::function<void(bool)> answer) {
        (void)app.run_on_main([app, answer = std::move(answer)] {
            const auto window = app.window(shell::kMainWindowLabel);
            answer(window != nullptr && window->is_visible().value_or(false));
        });
    };
}

}  // namespace

SetupServices default_services() {
    SetupServices services;
    services.spawn_auto_scan_loop =
        [](const platform::AppHandle& app, std::shared_ptr<scan_cache::AppScanState> state,
           std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator) {
            auto_scan::LoopOptions options;
            options.main_window_visible = window_visibility(app);
            auto_scan::spawn_auto_scan_loop(std::make_shared<platform::AppHandle>(app),
                                            std::move(state), std::move(coordinator),
                                            std::move(options));
        };
    services.spawn_fs_watch = [](std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator) {
        watch::spawn_fs_watch(std::move(coordinator));
    };
    services.spawn_disk_monitor = [](const platform::AppHandle& app) {
        disk::spawn_disk_monitor(app);
    };
    return services;
}

platform::Menu tray_menu() {
    platform::Menu menu;
    menu.items.push_back({std::string(shell::kMenuOpenId), std::string(kMenuOpenText), true, {}});
    menu.items.push_back({std::string(shell::kMenuQuitId), std::string(kMenuQuitText), true, {}});
    return menu;
}

platform::StatusItemSpec tray_spec(const shell::SharedScan& shared) {
    platform::StatusItemSpec spec;
    spec.id = std::string(shell::kStatusItemId);
    spec.icon = disk::status_icon(models::DiskPressure::Ok);
    spec.icon_is_template = false;
    spec.tooltip = std::string(kInitialTooltip);
    spec.menu = tray_menu();
    spec.menu_on_left_click = false;
    spec.on_menu_event = [shared](const platform::AppHandle& app,
                                  const platform::MenuEvent& event) {
        shell::on_tray_menu_event(app, event, shared);
    };
    spec.on_click = [shared](const platform::AppHandle& app,
                             const platform::StatusItemEvent& event) {
        shell::on_tray_icon_click(app, event, shared);
    };
    return spec;
}

platform::Outcome<void> setup_app(const platform::AppHandle& app, const shell::SharedScan& shared,
                                  const SetupServices& services) {
    (void)app.desktop().set_activation_policy(platform::ActivationPolicy::Accessory);
    auto item = app.desktop().create_status_item(tray_spec(shared));
    if (!item) return std::unexpected(std::move(item.error()));
    if (auto window = app.window(shell::kMainWindowLabel)) shell::apply_transparent_chrome(*window);
    services.spawn_auto_scan_loop(app, shared.state, shared.coordinator);
    services.spawn_fs_watch(shared.coordinator);
    services.spawn_disk_monitor(app);
    return {};
}

void on_run_event(const platform::AppHandle&, RunEvent) {}

int run(Framework& framework, manifest::AssetTable assets, RunOptions options) {
    const auto end = [&](int status) {
        if (options.end_process) {
            options.end_process(status);
        } else {
            platform::end_process(status);
        }
        return status;
    };

    auto state = std::make_shared<scan_cache::AppScanState>();
    // Without the stored results a saved walk index starts afresh, so the first drain does not
    // trust walks whose findings are gone.
    if (auto loaded = auto_scan::load_results_at_start(*state); !loaded) {
        std::cerr << kScanCacheLoadPrefix << loaded.error() << '\n';
    }
    auto coordinator = std::make_shared<auto_scan::AutoScanCoordinator>();

    AppBuilder builder;
    for (std::string_view plugin : kPlugins) builder.plugins.emplace_back(plugin);
    builder.state = platform::ManagedState{state, coordinator};
    builder.on_window_event = shell::on_main_window_event;
    builder.setup = [shared = shell::SharedScan{std::move(state), std::move(coordinator)},
                     services = std::move(options.services)](const platform::AppHandle& app) {
        return setup_app(app, shared, services);
    };
    builder.dispatcher = commands::handle_command;

    auto context = options.build_context ? options.build_context(std::move(assets))
                                         : manifest::build_app_context_on_thread(std::move(assets));
    auto status = framework.run(std::move(builder),
                                std::make_shared<const manifest::AppContext>(std::move(context)),
                                on_run_event);
    if (!status) {
        std::cerr << kRunFailedPrefix << status.error() << '\n';
        return end(kStartupFailureStatus);
    }
    return end(*status);
}

}  // namespace brindle::app
