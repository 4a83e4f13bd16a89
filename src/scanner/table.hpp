#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "models/scan.hpp"
#include "scanner/progress.hpp"
#include "scanner/scope.hpp"

namespace brindle::walk_index {
class WalkIndex;
}

namespace brindle::scanner {

// What a category scanner returns: its items in its own order, or an error text that fails the
// whole scan.
using CategoryResult = std::expected<std::vector<models::ScanItem>, std::string>;

// Scanners that take an exclude list and the scope (Dotfiles, AppSupport, SystemCache with the
// store folders; DeveloperTools, DevStores, Browser, Backups with the plain list).
using ExcludeScanner =
    std::function<CategoryResult(const std::filesystem::path& home,
                                 std::span<const std::string> exclude_paths, ScopeList scope)>;

// DormantApps: the days without use after which an application counts as dormant, and the scope.
using DormantAppsScanner = std::function<CategoryResult(
    const std::filesystem::path& home, std::uint32_t app_unused_threshold_days, ScopeList scope)>;

// DevCache: search paths, exclude list with store folders, cancel flag (read with acquire
// ordering), scope, walk index (read and written), the category's previous items, and the
// progress context for its own `scan_progress` events.
using DevCacheScanner = std::function<CategoryResult(
    const std::filesystem::path& home, std::span<const std::string> search_paths,
    std::span<const std::string> exclude_paths, const std::atomic<bool>& cancel, ScopeList scope,
    walk_index::WalkIndex* walk_index, std::span<const models::ScanItem> previous_items,
    const ScanProgressContext& progress)>;

// LargeFiles: size threshold, exclude list with store folders, cancel flag, scope, walk index and
// the category's previous items.
using LargeFilesScanner = std::function<CategoryResult(
    const std::filesystem::path& home, std::uint64_t large_file_threshold_bytes,
    std::span<const std::string> exclude_paths, const std::atomic<bool>& cancel, ScopeList scope,
    walk_index::WalkIndex* walk_index, std::span<const models::ScanItem> previous_items)>;

// Downloads and Trash: the scope alone.
using ScopeScanner =
    std::function<CategoryResult(const std::filesystem::path& home, ScopeList scope)>;

// The path texts of every detected package-store folder for the home directory.
using StoreFolderLister =
    std::function<std::vector<std::string>(const std::filesystem::path& home)>;

// The one way the engine reaches the category scanners and the store-folder detection. An entry
// left empty gives no items (or no store folders). Scanners run on the engine's thread, send no
// events except DevCache through its context, and keep no state between calls.
struct ScannerTable {
    ExcludeScanner dotfiles;
    DormantAppsScanner dormant_apps;
    ExcludeScanner app_support;
    ExcludeScanner developer;
    ExcludeScanner dev_stores;
    ExcludeScanner system_cache;
    DevCacheScanner dev_cache;
    ExcludeScanner browser;
    ExcludeScanner backups;
    LargeFilesScanner large_files;
    ScopeScanner downloads;
    ScopeScanner trash;
    StoreFolderLister known_store_exclude_strings;
};

// The table the application scans with: every category's scanner and the store-folder
// detection. Categories whose scanner has not been built yet give no items.
const ScannerTable& default_scanner_table();

}  // namespace brindle::scanner
