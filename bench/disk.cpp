// brindle-bench disk: the measurement of the home directory's volume and the status item's
// tooltip for it, as the disk monitor would show them.
// brindle-bench disk-icon ok|warn|critical FILE: writes the status item's icon for that pressure
// to FILE as its raw RGBA bytes (128 × 128, rows top to bottom).

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "command.hpp"
#include "disk/icon.hpp"
#include "disk/info.hpp"
#include "disk/tooltip.hpp"
#include "json/strict.hpp"
#include "platform/atomic_file.hpp"

namespace brindle::bench {
namespace {

int disk_command(std::span<const std::string_view> args) {
    if (!args.empty()) return fail("usage: brindle-bench disk");
    const auto started = std::chrono::steady_clock::now();
    auto info = disk::disk_info_impl();
    print_wall_time(started);
    if (!info) return fail(info.error());
    json::Value out = json::Value::object();
    out["info"] = models::to_value(*info);
    out["tooltip"] = disk::tooltip_text(*info);
    return succeed(json::dump(out));
}

int disk_icon_command(std::span<const std::string_view> args) {
    constexpr std::string_view kUsage = "usage: brindle-bench disk-icon ok|warn|critical FILE";
    if (args.size() != 2) return fail(kUsage);
    constexpr std::array kPressures = {models::DiskPressure::Ok, models::DiskPressure::Warn,
                                       models::DiskPressure::Critical};
    const auto* pressure = std::find_if(kPressures.begin(), kPressures.end(),
                                        [&](auto p) { return models::name(p) == args[0]; });
    if (pressure == kPressures.end()) return fail(kUsage);

    const auto started = std::chrono::steady_clock::now();
    const platform::RgbaImage icon = disk::status_icon(*pressure);
    print_wall_time(started);
    const std::filesystem::path file{std::string(args[1])};
    const std::string_view bytes(reinterpret_cast<const char*>(icon.pixels.data()),
                                 icon.pixels.size());
    if (auto written = platform::write_file_atomic(file, bytes); !written)
        return fail("write " + file.string() + ": " + written.error().cause);
    json::Value out = json::Value::object();
    out["width"] = icon.width;
    out["height"] = icon.height;
    out["bytes"] = icon.pixels.size();
    return succeed(json::dump(out));
}

}  // namespace

BRINDLE_BENCH_COMMAND("disk", "disk", disk_command);
BRINDLE_BENCH_COMMAND("disk-icon", "disk-icon ok|warn|critical FILE", disk_icon_command);

}  // namespace brindle::bench
