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

// A task whose work is one blocking call on `path`: the path argument read, then `work` on the
// pool under `join_text`.
template <class Work>
void path_query(const platform::AppHandle& app, std::string args_json, platform::CommandReply reply,
                std::string_view command, Work work) {
    spawn_command(
        app, std::move(args_json), std::move(reply),
        [command, work](const platform::AppHandle& app,
                        std::string_view args_json) -> platform::CommandResult {
            auto args = read_path_args(command, args_json);
            if (!args) return std::unexpected(std::move(args.error()));
            return reply_of(on_pool(app, std::string(command) + " join: ",
                                    [work, path = std::move(args->path)] { return work(path); }));
        });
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
                   for (models::FolderFileEntry& file : *files)
                       paths.push_back(std::move(file.path));
                   return paths;
               });
}

void list_folder_files(const platform::AppHandle& app, std::string args_json,
                       platform::CommandReply reply) {
    spawn_command(
        app, std::move(args_json), std::move(reply),
        [](const platform::AppHandle& app, std::string_view args_json) -> platform::CommandResult {
            auto args = read_list_folder_files(args_json);
            if (!args) return std::unexpected(std::move(args.error()));
            return reply_of(on_pool(app, "list_folder_files join: ", [args = std::move(*args)] {
                return dev_stores::list_files_page(args.path, args.offset, args.limit.value_or(0));
            }));
        });
}

void list_maintenance_commands(const platform::AppHandle& app, std::string args_json,
                               platform::CommandReply reply) {
    spawn_command(
        app, std::move(args_json), std::move(reply),
        [](const platform::AppHandle& app, std::string_view args_json) -> platform::CommandResult {
            auto args = read_list_maintenance_commands(args_json);
            if (!args) return std::unexpected(std::move(args.error()));
            return reply_of(
                on_pool(app, "list_maintenance_commands join: ", [kind = args->store_kind] {
                    return dev_stores::maintenance_commands_for(kind);
                }));
        });
}

void open_browser_cleaner(const platform::AppHandle& app, std::string args_json,
                          platform::CommandReply reply) {
    spawn_command(
        app, std::move(args_json), std::move(reply),
        [](const platform::AppHandle& app, std::string_view args_json) -> platform::CommandResult {
            auto args = read_open_browser_cleaner(args_json);
            if (!args) return std::unexpected(std::move(args.error()));
            return reply_of(
                on_pool(app, "open_browser_cleaner join: ", [request = std::move(args->request)] {
                    return scanner::browser::open::open_cleaner(request);
                }));
        });
}

}  // namespace brindle::commands
