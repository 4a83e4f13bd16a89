#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "models/disk.hpp"
#include "platform/desktop.hpp"
#include "platform/runtime.hpp"

namespace brindle::disk {

inline constexpr std::string_view kStatusItemId = "brindle-tray";
inline constexpr std::string_view kDiskUpdatedEvent = "disk-updated";
inline constexpr std::chrono::milliseconds kMonitorPeriod{30'000};

// Measures the disk; `disk_info_impl` in the application.
using Measure = std::function<std::expected<models::DiskInfo, std::string>()>;

// Refreshes the status item from a fresh measurement: its icon, then its tooltip, then the event
// `disk-updated` with the measurement to every listener. Without the status item nothing is
// measured; a failed measurement changes and sends nothing; a failed icon, tooltip or event is
// dropped and the next step runs. Safe on any thread, calls may overlap: each builds its own
// icon, and the one applied last stays.
void apply_tray_disk_icon(platform::AppHandle app);
void apply_tray_disk_icon(platform::AppHandle app, const Measure& measure);

struct MonitorOptions {
    std::chrono::milliseconds period = kMonitorPeriod;
    Measure measure{};  // `disk_info_impl` when empty
};

// The disk monitor on the calling thread until `stop` is requested (never, in the application):
// sleeps `period`, then refreshes the status item, so the period runs from the end of one
// refresh to the start of the next.
void run_disk_monitor(const platform::AppHandle& app, const MonitorOptions& options,
                      std::stop_token stop = {});

// Refreshes the status item once on the calling thread, then starts the disk monitor on a
// detached thread of its own with its own copy of `app`, and returns. A thread that cannot be
// started ends the process with "failed to spawn thread".
void spawn_disk_monitor(const platform::AppHandle& app,
                        const platform::ThreadStarter& starter = platform::start_detached_thread);

}  // namespace brindle::disk
