#include "config/config.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "models/tables.hpp"
#include "paths/app_data_dir.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "scanner/engine.hpp"
#include "text/lossy.hpp"

namespace brindle::config {
namespace {

namespace fs = std::filesystem;

// Categories that earlier versions let the user turn off; every read turns them on again.
constexpr std::array kAlwaysEnabled = {models::Category::DevStores, models::Category::Downloads,
                                       models::Category::Trash};

void repair(AppConfig& config) {
    if (config.version == 0) config.version = 1;
    auto& categories = config.scan.enabled_categories;
    for (models::Category category : kAlwaysEnabled) {
        if (std::find(categories.begin(), categories.end(), category) == categories.end()) {
            categories.push_back(category);
        }
    }
    // Never destroyed, like every table a detached thread may read while the process exits.
    static const auto& kOldSearchPaths =
        *new std::vector<std::string>{"~/Developer", "~/Projects", "~/Desktop", "~/Documents"};
    auto& search_paths = config.scan.search_paths;
    if (search_paths.empty() || search_paths == kOldSearchPaths) search_paths = {"~"};
}

}  // namespace

models::ScanConfig default_scan_config() {
    models::ScanConfig scan;
    scan.enabled_categories.assign(scanner::category_order().begin(),
                                   scanner::category_order().end());
    scan.search_paths = {"~"};
    scan.app_unused_threshold_days = 180;
    scan.large_file_threshold_bytes = 524288000;
    return scan;
}

const json::Table<AppConfig>& json_table(json::Tag<AppConfig>) {
    static const auto& table = *new json::Table<AppConfig>(
        "AppConfig",
        {
            json::field("version", &AppConfig::version),
            json::field("scan", &AppConfig::scan),
            json::field("autoScanEnabled", &AppConfig::auto_scan_enabled),
            json::field("autoScanIdleSeconds", &AppConfig::auto_scan_idle_seconds),
            json::field("autoScanIntervalSeconds", &AppConfig::auto_scan_interval_seconds),
        },
        json::ArrayForm::Accepted);
    return table;
}

std::expected<AppConfig, std::string> read_app_config() {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    return read_app_config_file(*dir / kConfigFileName);
}

std::expected<AppConfig, std::string> read_app_config_file(const fs::path& file) {
    if (!platform::file_stat(file, /*follow_links=*/true)) return AppConfig{};
    // Refused by its size before a byte is read: the loop reads the file every tick.
    auto text = platform::read_file(file, kMaxConfigBytes);
    if (!text) {
        if (text.error() == platform::error_text(EFBIG))
            return std::unexpected(std::string("read config: File too large (over 1 MiB)"));
        return std::unexpected("read config: " + text.error());
    }
    if (!text::is_valid_utf8(*text)) {
        return std::unexpected(std::string("read config: invalid UTF-8"));
    }
    auto config = json::read_text<AppConfig>(*text);
    if (!config) return std::unexpected("parse config: " + config.error());
    repair(*config);
    return std::move(*config);
}

std::string config_text(const AppConfig& config) {
    return json::write(config, json::Layout::Pretty);
}

std::expected<AppConfig, std::string> save_app_config(AppConfig config) {
    config.version = 1;
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    auto folder = paths::make_data_folder(*dir);
    if (!folder) return std::unexpected("create config dir: " + folder.error());
    // The writer makes invalid texts lossy instead of failing, so serialising cannot fail.
    const std::string text = config_text(config);
    auto written = platform::write_file_atomic(*folder, std::string(kConfigFileName), text);
    if (!written) {
        const bool at_open = written.error().step == platform::WriteFailure::Step::Open;
        return std::unexpected((at_open ? "open config: " : "write config: ") +
                               written.error().cause);
    }
    return config;
}

}  // namespace brindle::config
