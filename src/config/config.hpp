#pragma once

// The application's configuration, `config.json` in the data directory. Nothing keeps a copy in
// memory: every user reads the file afresh, and only `save_app_config` writes it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/table.hpp"
#include "models/scan.hpp"

namespace brindle::config {

inline constexpr std::string_view kConfigFileName = "config.json";
// A configuration is a few hundred bytes; a larger file than this is refused unread.
inline constexpr std::uint64_t kMaxConfigBytes = 1024 * 1024;

// The scan configuration of a fresh install: all twelve categories in scan order, the home as
// the one search path, 180 days for unused applications, 500 MiB for large files, no excludes.
models::ScanConfig default_scan_config();

// The whole configuration. A default-constructed record holds the defaults.
struct AppConfig {
    std::uint32_t version = 1;
    models::ScanConfig scan = default_scan_config();
    bool auto_scan_enabled = true;
    std::uint64_t auto_scan_idle_seconds = 300;
    std::uint64_t auto_scan_interval_seconds = 3600;

    bool operator==(const AppConfig&) const = default;
};

// The JSON form, keys `version`, `scan`, `autoScanEnabled`, `autoScanIdleSeconds`,
// `autoScanIntervalSeconds` in this order. Reading takes the object form (any key order, every key
// required, undeclared keys skipped, a repeated key an error) and the array form of the five
// values in key order. The same table reads the `save_app_config` command's argument.
const json::Table<AppConfig>& json_table(json::Tag<AppConfig>);

// The configuration in the data directory's `config.json` (see `read_app_config_file`). The
// data directory is looked up on every call; its "No home directory." is passed on unchanged.
std::expected<AppConfig, std::string> read_app_config();

// The configuration in `file`: the defaults when the file's metadata cannot be read (nothing is
// created); else "read config: " and the system's text when it cannot be read or is not valid
// UTF-8 ("File too large (over 1 MiB)" above `kMaxConfigBytes`, before anything is read), "parse
// config: " and the reader's text when it does not read as an `AppConfig`. What earlier versions
// wrote is repaired in the returned record only: version 0 becomes 1; DevStores, Downloads and
// Trash, when missing, are appended to the categories in this order; an empty list of search paths,
// or exactly the old four "~/Developer", "~/Projects", "~/Desktop",
// "~/Documents" in this order, becomes "~". The file is never written.
std::expected<AppConfig, std::string> read_app_config_file(const std::filesystem::path& file);

// The file's bytes for `config`: two spaces per level, no newline at the end.
std::string config_text(const AppConfig& config);

// Writes `config` with version 1 (whatever it holds; no read repair is applied) to the data
// directory's `config.json`, creating the directory, and returns the record as saved. The old file
// is replaced whole or not at all. Errors: the data directory's text, "create config dir: ",
// "open config: " (no new file could be made) or "write config: " (writing, flushing or putting
// it in place failed), each followed by the system's text. Callers serialise saves.
std::expected<AppConfig, std::string> save_app_config(AppConfig config);

}  // namespace brindle::config
