/*
 * Keeps the tray status item in step with the disk. Each refresh measures, sets the icon and the
 * tooltip, then emits the measurement as JSON. run_disk_monitor repeats that refresh after every
 * sleep until it is stopped. spawn_disk_monitor refreshes once at once, then hands the loop to a
 * detached thread.
 */
#include "disk/monitor.hpp"

#include <utility>

#include "disk/icon.hpp"
#include "disk/info.hpp"
#include "disk/tooltip.hpp"
#include "models/json.hpp"
#include "platform/clock.hpp"

namespace brindle::disk {

void apply_tray_disk_icon(platform::AppHandle app) {
    apply_tray_disk_icon(std::move(app), disk_info_impl);
}

void apply_tray_disk_icon(platform::AppHandle app, const Measure& measure) {
    const auto item = app.status_item(kStatusItemId);
    // The item is looked up before measuring, so no measurement is taken without an item.
    if (item == nullptr) return;
    const auto info = measure();
    if (!info) return;
    // Requests to the status item are fire-and-forget: a failed one leaves the rest to run.
    (void)item->set_icon(status_icon(info->pressure));
    (void)item->set_tooltip(tooltip_text(*info));
    // Runs even when the icon or tooltip request failed.
    app.emit(kDiskUpdatedEvent, models::to_json(*info));
}

void run_disk_monitor(const platform::AppHandle& app, const MonitorOptions& options,
                      std::stop_token stop) {
    // The fallback is chosen once, before the loop starts.
    const Measure measure = options.measure ? options.measure : Measure(disk_info_impl);
    while (platform::sleep_unless_stopped(options.period, stop)) apply_tray_disk_icon(app, measure);
}

void spawn_disk_monitor(const platform::AppHandle& app, const platform::ThreadStarter& starter) {
    apply_tray_disk_icon(app);
    // The lambda captures app by value. Default options mean a 30 s period and the real
    // measurement.
    platform::spawn_detached([app] { run_disk_monitor(app, MonitorOptions{}); }, starter);
}

}  // namespace brindle::disk
