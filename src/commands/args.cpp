#include "commands/args.hpp"

#include <utility>

#include "json/strict.hpp"
#include "json/table.hpp"
#include "models/tables.hpp"

namespace brindle::commands {
namespace {

std::shared_ptr<const json::Value> parse_object(std::string_view args_json) {
    auto parsed = json::parse(args_json);
    if (!parsed || !parsed->is_object()) return nullptr;
    return std::make_shared<const json::Value>(std::move(*parsed));
}

}  // namespace

ArgumentReader::ArgumentReader(std::string_view command, std::string_view args_json)
    : command_(command), object_(parse_object(args_json)) {}

std::string ArgumentReader::argument_error(std::string_view key, std::string_view reason) const {
    return "command " + command_ + ": argument " + std::string(key) + ": " + std::string(reason);
}

Read<const json::Value*> ArgumentReader::member(std::string_view key) const {
    if (!object_) return nullptr;
    auto found = json::record_member(*object_, key);
    if (!found) return std::unexpected(argument_error(key, found.error()));
    return *found;
}

template <class T>
Read<T> ArgumentReader::required(std::string_view key) const {
    auto found = member(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found == nullptr) return std::unexpected(argument_error(key, "missing required value"));
    T value{};
    if (auto read = json::Codec<T>::read(**found, value); !read)
        return std::unexpected(argument_error(key, read.error()));
    return value;
}

template <class T>
Read<std::optional<T>> ArgumentReader::optional(std::string_view key) const {
    auto found = member(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found == nullptr || (*found)->is_null()) return std::optional<T>();
    T value{};
    if (auto read = json::Codec<T>::read(**found, value); !read)
        return std::unexpected(argument_error(key, read.error()));
    return std::optional<T>(std::move(value));
}

Read<std::shared_ptr<scan_cache::AppScanState>> ArgumentReader::scan_state(
    const platform::AppHandle& app, std::string_view parameter) const {
    if (!app.state().scan_state)
        return std::unexpected("command " + command_ + ": state " + std::string(parameter) +
                               ": not managed");
    return app.state().scan_state;
}

Read<std::shared_ptr<auto_scan::AutoScanCoordinator>> ArgumentReader::coordinator(
    const platform::AppHandle& app) const {
    if (!app.state().coordinator)
        return std::unexpected("command " + command_ + ": state coordinator: not managed");
    return app.state().coordinator;
}

// The argument types of the command table.
template Read<std::string> ArgumentReader::required(std::string_view) const;
template Read<std::vector<std::string>> ArgumentReader::required(std::string_view) const;
template Read<bool> ArgumentReader::required(std::string_view) const;
template Read<std::uint64_t> ArgumentReader::required(std::string_view) const;
template Read<models::StoreKind> ArgumentReader::required(std::string_view) const;
template Read<config::AppConfig> ArgumentReader::required(std::string_view) const;
template Read<models::BrowserCleanerRequest> ArgumentReader::required(std::string_view) const;
template Read<std::optional<std::uint64_t>> ArgumentReader::optional(std::string_view) const;
template Read<std::optional<models::Category>> ArgumentReader::optional(std::string_view) const;

// Each reader below takes its keys in the command's order and stops at the first failure.

Read<CachedScanArgs> read_get_cached_scan(const platform::AppHandle& app,
                                          std::string_view args_json) {
    const ArgumentReader reader("get_cached_scan", args_json);
    auto state = reader.scan_state(app, "state");
    if (!state) return std::unexpected(std::move(state.error()));
    return CachedScanArgs{std::move(*state)};
}

Read<ScanResultsArgs> read_get_scan_results(const platform::AppHandle& app,
                                            std::string_view args_json) {
    const ArgumentReader reader("get_scan_results", args_json);
    auto category = reader.optional<models::Category>("category");
    if (!category) return std::unexpected(std::move(category.error()));
    auto state = reader.scan_state(app, "state");
    if (!state) return std::unexpected(std::move(state.error()));
    return ScanResultsArgs{*category, std::move(*state)};
}

Read<PruneScanItemsArgs> read_prune_scan_items(const platform::AppHandle& app,
                                               std::string_view args_json) {
    const ArgumentReader reader("prune_scan_items", args_json);
    auto paths = reader.required<std::vector<std::string>>("paths");
    if (!paths) return std::unexpected(std::move(paths.error()));
    auto ids = reader.required<std::vector<std::string>>("ids");
    if (!ids) return std::unexpected(std::move(ids.error()));
    auto state = reader.scan_state(app, "state");
    if (!state) return std::unexpected(std::move(state.error()));
    return PruneScanItemsArgs{std::move(*paths), std::move(*ids), std::move(*state)};
}

Read<SaveAppConfigArgs> read_save_app_config(std::string_view args_json) {
    const ArgumentReader reader("save_app_config", args_json);
    auto config = reader.required<config::AppConfig>("config");
    if (!config) return std::unexpected(std::move(config.error()));
    return SaveAppConfigArgs{std::move(*config)};
}

Read<PruneStoreEntriesArgs> read_prune_store_entries(const platform::AppHandle& app,
                                                     std::string_view args_json) {
    const ArgumentReader reader("prune_store_entries", args_json);
    auto paths = reader.required<std::vector<std::string>>("paths");
    if (!paths) return std::unexpected(std::move(paths.error()));
    auto state = reader.scan_state(app, "state");
    if (!state) return std::unexpected(std::move(state.error()));
    return PruneStoreEntriesArgs{std::move(*paths), std::move(*state)};
}

Read<ActivityLogsArgs> read_get_activity_logs(std::string_view args_json) {
    const ArgumentReader reader("get_activity_logs", args_json);
    auto limit = reader.optional<std::uint64_t>("limit");
    if (!limit) return std::unexpected(std::move(limit.error()));
    return ActivityLogsArgs{*limit};
}

Read<PathArgs> read_path_args(std::string_view command, std::string_view args_json) {
    const ArgumentReader reader(command, args_json);
    auto path = reader.required<std::string>("path");
    if (!path) return std::unexpected(std::move(path.error()));
    return PathArgs{std::move(*path)};
}

Read<DeletePathsArgs> read_delete_paths(std::string_view command, const platform::AppHandle& app,
                                        std::string_view args_json) {
    const ArgumentReader reader(command, args_json);
    auto paths = reader.required<std::vector<std::string>>("paths");
    if (!paths) return std::unexpected(std::move(paths.error()));
    auto dry_run = reader.required<bool>("dryRun");
    if (!dry_run) return std::unexpected(std::move(dry_run.error()));
    auto coordinator = reader.coordinator(app);
    if (!coordinator) return std::unexpected(std::move(coordinator.error()));
    auto state = reader.scan_state(app, "scanState");
    if (!state) return std::unexpected(std::move(state.error()));
    return DeletePathsArgs{std::move(*paths), *dry_run, std::move(*coordinator), std::move(*state)};
}

Read<EmptyTrashArgs> read_empty_trash(const platform::AppHandle& app, std::string_view args_json) {
    const ArgumentReader reader("empty_trash", args_json);
    auto dry_run = reader.required<bool>("dryRun");
    if (!dry_run) return std::unexpected(std::move(dry_run.error()));
    auto state = reader.scan_state(app, "scanState");
    if (!state) return std::unexpected(std::move(state.error()));
    return EmptyTrashArgs{*dry_run, std::move(*state)};
}

Read<FolderFilesArgs> read_list_folder_files(std::string_view args_json) {
    const ArgumentReader reader("list_folder_files", args_json);
    auto path = reader.required<std::string>("path");
    if (!path) return std::unexpected(std::move(path.error()));
    auto offset = reader.required<std::uint64_t>("offset");
    if (!offset) return std::unexpected(std::move(offset.error()));
    auto limit = reader.optional<std::uint64_t>("limit");
    if (!limit) return std::unexpected(std::move(limit.error()));
    return FolderFilesArgs{std::move(*path), *offset, *limit};
}

Read<MaintenanceCommandsArgs> read_list_maintenance_commands(std::string_view args_json) {
    const ArgumentReader reader("list_maintenance_commands", args_json);
    auto kind = reader.required<models::StoreKind>("storeKind");
    if (!kind) return std::unexpected(std::move(kind.error()));
    return MaintenanceCommandsArgs{*kind};
}

Read<RunMaintenanceArgs> read_run_maintenance_command(const platform::AppHandle& app,
                                                      std::string_view args_json) {
    const ArgumentReader reader("run_maintenance_command", args_json);
    auto kind = reader.required<models::StoreKind>("storeKind");
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto command_id = reader.required<std::string>("commandId");
    if (!command_id) return std::unexpected(std::move(command_id.error()));
    auto store_path = reader.required<std::string>("storePath");
    if (!store_path) return std::unexpected(std::move(store_path.error()));
    auto state = reader.scan_state(app, "scanState");
    if (!state) return std::unexpected(std::move(state.error()));
    return RunMaintenanceArgs{*kind, std::move(*command_id), std::move(*store_path),
                              std::move(*state)};
}

Read<BrowserCleanerArgs> read_open_browser_cleaner(std::string_view args_json) {
    const ArgumentReader reader("open_browser_cleaner", args_json);
    auto request = reader.required<models::BrowserCleanerRequest>("request");
    if (!request) return std::unexpected(std::move(request.error()));
    return BrowserCleanerArgs{std::move(*request)};
}

}  // namespace brindle::commands
