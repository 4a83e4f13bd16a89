#pragma once

// The arguments of every command, read by one reader under one set of rules: keys in lower camel
// case, read in the command's fixed order, then the managed state the command takes. The first
// failure stops the command with one text naming the command and the key:
//
//     command prune_scan_items: argument ids: missing required value
//     command list_folder_files: argument offset: invalid value: integer `-1`, expected ...
//     command get_scan_results: state state: not managed
//
// A required key must be present (null is a value of the wrong type); an optional one may be
// absent or null, both meaning not given. Unsigned integers are whole non-negative JSON numbers
// within 64 bits (2.0 and "3" are errors); enumerations take their JSON names only (a category
// also "NodeModules", read as DevCache); records are read by their field tables. An argument
// text that is not a JSON object has no keys, so every required one is missing.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "json/value.hpp"
#include "models/browser.hpp"
#include "models/enums.hpp"
#include "platform/desktop.hpp"

namespace brindle::commands {

template <class T>
using Read = std::expected<T, std::string>;

// One command's argument object, parsed once. Safe to use from the thread that made it.
class ArgumentReader {
  public:
    ArgumentReader(std::string_view command, std::string_view args_json);

    // The value of `key`; absent is "missing required value".
    template <class T>
    Read<T> required(std::string_view key) const;

    // The value of `key`, or none when it is absent or null.
    template <class T>
    Read<std::optional<T>> optional(std::string_view key) const;

    // The managed state, named by the command's parameter (`state` or `scanState`, and
    // `coordinator`); missing is "not managed".
    Read<std::shared_ptr<scan_cache::AppScanState>> scan_state(const platform::AppHandle& app,
                                                               std::string_view parameter) const;
    Read<std::shared_ptr<auto_scan::AutoScanCoordinator>> coordinator(
        const platform::AppHandle& app) const;

  private:
    // The member `key` of the object: null when absent; the error of a repeated key.
    Read<const json::Value*> member(std::string_view key) const;
    std::string argument_error(std::string_view key, std::string_view reason) const;

    std::string command_;
    std::shared_ptr<const json::Value> object_;  // null unless the text held an object
};

// Each command's arguments in reading order, with the state it takes. The commands with neither
// (get_app_config, clear_activity_logs_cmd, get_disk_info, check_full_disk_access,
// open_privacy_settings) read nothing.

// get_cached_scan: the shared results.
struct CachedScanArgs {
    std::shared_ptr<scan_cache::AppScanState> state;
};
Read<CachedScanArgs> read_get_cached_scan(const platform::AppHandle& app,
                                          std::string_view args_json);

// get_scan_results: `category` (optional), the shared results.
struct ScanResultsArgs {
    std::optional<models::Category> category;
    std::shared_ptr<scan_cache::AppScanState> state;
};
Read<ScanResultsArgs> read_get_scan_results(const platform::AppHandle& app,
                                            std::string_view args_json);

// prune_scan_items: `paths`, `ids`, the shared results.
struct PruneScanItemsArgs {
    std::vector<std::string> paths;
    std::vector<std::string> ids;
    std::shared_ptr<scan_cache::AppScanState> state;
};
Read<PruneScanItemsArgs> read_prune_scan_items(const platform::AppHandle& app,
                                               std::string_view args_json);

// save_app_config: `config`.
struct SaveAppConfigArgs {
    config::AppConfig config;
};
Read<SaveAppConfigArgs> read_save_app_config(std::string_view args_json);

// prune_store_entries: `paths`, the shared results.
struct PruneStoreEntriesArgs {
    std::vector<std::string> paths;
    std::shared_ptr<scan_cache::AppScanState> state;
};
Read<PruneStoreEntriesArgs> read_prune_store_entries(const platform::AppHandle& app,
                                                     std::string_view args_json);

// get_activity_logs: `limit` (optional).
struct ActivityLogsArgs {
    std::optional<std::uint64_t> limit;
};
Read<ActivityLogsArgs> read_get_activity_logs(std::string_view args_json);

// `path` alone: preview_in_finder, list_subfolders, list_store_entries, list_browser_profiles,
// list_immediate_file_paths. `command` names the one being read.
struct PathArgs {
    std::string path;
};
Read<PathArgs> read_path_args(std::string_view command, std::string_view args_json);

// move_to_trash and delete_permanently: `paths`, `dryRun`, the coordinator, the shared results.
struct DeletePathsArgs {
    std::vector<std::string> paths;
    bool dry_run = false;
    std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator;
    std::shared_ptr<scan_cache::AppScanState> scan_state;
};
Read<DeletePathsArgs> read_delete_paths(std::string_view command, const platform::AppHandle& app,
                                        std::string_view args_json);

// empty_trash: `dryRun`, the shared results.
struct EmptyTrashArgs {
    bool dry_run = false;
    std::shared_ptr<scan_cache::AppScanState> scan_state;
};
Read<EmptyTrashArgs> read_empty_trash(const platform::AppHandle& app, std::string_view args_json);

// list_folder_files: `path`, `offset`, `limit` (optional).
struct FolderFilesArgs {
    std::string path;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> limit;
};
Read<FolderFilesArgs> read_list_folder_files(std::string_view args_json);

// list_maintenance_commands: `storeKind`.
struct MaintenanceCommandsArgs {
    models::StoreKind store_kind = models::StoreKind::Pnpm;
};
Read<MaintenanceCommandsArgs> read_list_maintenance_commands(std::string_view args_json);

// run_maintenance_command: `storeKind`, `commandId`, `storePath`, the shared results.
struct RunMaintenanceArgs {
    models::StoreKind store_kind = models::StoreKind::Pnpm;
    std::string command_id;
    std::string store_path;
    std::shared_ptr<scan_cache::AppScanState> scan_state;
};
Read<RunMaintenanceArgs> read_run_maintenance_command(const platform::AppHandle& app,
                                                      std::string_view args_json);

// open_browser_cleaner: `request`.
struct BrowserCleanerArgs {
    models::BrowserCleanerRequest request;
};
Read<BrowserCleanerArgs> read_open_browser_cleaner(std::string_view args_json);

}  // namespace brindle::commands
