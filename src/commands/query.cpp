#include "commands/query.hpp"

#include <cerrno>
#include <utility>
#include <vector>

#include "commands/args.hpp"
#include "commands/async.hpp"
#include "commands/reply.hpp"
#include "dev_stores/lifecycle.hpp"
#include "dev_stores/listing.hpp"
#include "dev_stores/maintenance.hpp"
#include "platform/fd.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "scanner/browser.hpp"
#include "scanner/browser/open.hpp"

namespace brindle::commands {
namespace {

enum class Listing : std::uint8_t { Opened, Refused, Failed };

Listing try_listing(const std::filesystem::path& dir) {
    auto opened = platform::open_directory(dir);
    if (opened) return Listing::Opened;
    return opened.error() == EACCES || opened.error() == EPERM ? Listing::Refused : Listing::Failed;
}

// A command whose work is one blocking call: `read` takes its arguments on the worker, then
// `work` runs on the pool with them under `join_text`.
template <class Reader, class Work>
void pool_query(const platform::AppHandle& app, std::string args_json, platform::CommandReply reply,
                std::string join_text, Reader read, Work work) {
    spawn_command(
        app, std::move(args_json), std::move(reply),
        [join_text = std::move(join_text), read, work](
            const platform::AppHandle& app, std::string_view args_json) -> platform::CommandResult {
            auto args = read(args_json);
            if (!args) return std::unexpected(std::move(args.error()));
            return reply_of(
                on_pool(app, join_text, [work, args = std::move(*args)] { return work(args); }));
        });
}

// `pool_query` for a command that takes `path` alone, with the join text "<command> join: ".
template <class Work>
void path_query(const platform::AppHandle& app, std::string args_json, platform::CommandReply reply,
                std::string_view command, Work work) {
    pool_query(
        app, std::move(args_json), std::move(reply), std::string(command) + " join: ",
        [command](std::string_view args_json) { return read_path_args(command, args_json); },
        [work](const PathArgs& args) { return work(args.path); });
}

}  // namespace

bool has_full_disk_access(const std::filesystem::path& home) {
    const std::filesystem::path messages = home / "Library/Messages";
    switch (try_listing(messages)) {
        case Listing::Opened:
            return true;
        case Listing::Refused:
            return false;
        case Listing::Failed:
            if (platform::file_stat(messages, true)) return true;
            break;
    }
    return try_listing(home / "Library/Safari") != Listing::Refused;
}

void check_full_disk_access(const platform::AppHandle& app, std::string args_json,
                            platform::CommandReply reply) {
    spawn_command(app, std::move(args_json), std::move(reply),
                  [](const platform::AppHandle& app, std::string_view) {
                      return reply_of(
                          on_pool(app, "fda task join: ", []() -> std::expected<bool, std::string> {
                              const auto home = platform::home_dir();
                              if (!home) return std::unexpected(std::string("No home directory."));
                              return has_full_disk_access(*home);
                          }));
                  });
}

void list_subfolders(const platform::AppHandle& app, std::string args_json,
                     platform::CommandReply reply) {
    path_query(app, std::move(args_json), std::move(reply), "list_subfolders",
               [](const std::string& path) { return dev_stores::list_folders_for_path(path); });
}

void list_store_entries(const platform::AppHandle& app, std::string args_json,
                        platform::CommandReply reply) {
    path_query(app, std::move(args_json), std::move(reply), "list_store_entries",
               [](const std::string& path) { return dev_stores::list_entries_for_path(path); });
}

void list_browser_profiles(const platform::AppHandle& app, std::string args_json,
                           platform::CommandReply reply) {
    path_query(
        app, std::move(args_json), std::move(reply), "list_browser_profiles",
        [](const std::string& path) -> std::expected<models::StoreEntriesResult, std::string> {
            const auto home = platform::home_dir();
            if (!home)
                return std::unexpected(std::string("Could not resolve user home directory."));
            return scanner::browser::list_browser_profiles(*home, path);
        });
}

void list_immediate_file_paths(const platform::AppHandle& app, std::string args_json,
                               platform::CommandReply reply) {
    path_query(app, std::move(args_json), std::move(reply), "list_immediate_file_paths",
               [](const std::string& path) -> std::expected<std::vector<std::string>, std::string> {
                   auto files = dev_stores::collect_immediate_files(path);
                   if (!files) return std::unexpected(std::move(files.error()));
                   std::vector<std::string> paths;
                   paths.reserve(files->size());
                   // A file without a path (its name is not UTF-8) is never among them.
                   for (models::FolderFileEntry& file : *files)
                       if (!file.path.empty()) paths.push_back(std::move(file.path));
                   return paths;
               });
}

void list_folder_files(const platform::AppHandle& app, std::string args_json,
                       platform::CommandReply reply) {
    pool_query(app, std::move(args_json), std::move(reply),
               "list_folder_files join: ", read_list_folder_files, [](const FolderFilesArgs& args) {
                   return dev_stores::list_files_page(args.path, args.offset,
                                                      args.limit.value_or(0));
               });
}

void list_maintenance_commands(const platform::AppHandle& app, std::string args_json,
                               platform::CommandReply reply) {
    pool_query(app, std::move(args_json), std::move(reply),
               "list_maintenance_commands join: ", read_list_maintenance_commands,
               [](const MaintenanceCommandsArgs& args) {
                   return dev_stores::maintenance_commands_for(args.store_kind);
               });
}

void open_browser_cleaner(const platform::AppHandle& app, std::string args_json,
                          platform::CommandReply reply) {
    pool_query(app, std::move(args_json), std::move(reply),
               "open_browser_cleaner join: ", read_open_browser_cleaner,
               [](const BrowserCleanerArgs& args) {
                   return scanner::browser::open::open_cleaner(args.request);
               });
}

}  // namespace brindle::commands
