#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/desktop.hpp"

// The asynchronous queries: the Full Disk Access probe, the drill-down listings, the stores'
// maintenance commands and the browsers' own cache clearing. Each body's task reads its
// arguments on the asynchronous worker, runs its one blocking call on the pool and answers that
// call's value in compact JSON, or its error text unchanged; a blocking task that fails answers
// the command's join text ("list_subfolders join: ", ...) followed by the failure.
namespace brindle::commands {

// Whether the folders that only Full Disk Access opens can be listed under `home`: listing
// `Library/Messages`, then, when that is missing, `Library/Safari`; refused for lack of
// permission is false, any other failure true (a folder that is not there protects nothing).
bool has_full_disk_access(const std::filesystem::path& home);

// check_full_disk_access: `has_full_disk_access` of the home directory, "No home directory."
// without one; join text "fda task join: ".
void check_full_disk_access(const platform::AppHandle& app, std::string args_json,
                            platform::CommandReply reply);

// list_subfolders: `dev_stores::list_folders_for_path` of `path`.
void list_subfolders(const platform::AppHandle& app, std::string args_json,
                     platform::CommandReply reply);

// list_store_entries: `dev_stores::list_entries_for_path` of `path`.
void list_store_entries(const platform::AppHandle& app, std::string args_json,
                        platform::CommandReply reply);

// list_browser_profiles: the home directory, looked up on the pool ("Could not resolve user home
// directory." without one), then `scanner::browser::list_browser_profiles` of it and `path`.
void list_browser_profiles(const platform::AppHandle& app, std::string args_json,
                           platform::CommandReply reply);

// list_folder_files: `dev_stores::list_files_page` of `path` and `offset`, an absent `limit`
// passed as 0.
void list_folder_files(const platform::AppHandle& app, std::string args_json,
                       platform::CommandReply reply);

// list_immediate_file_paths: the `path` of each of `dev_stores::collect_immediate_files`, in its
// order.
void list_immediate_file_paths(const platform::AppHandle& app, std::string args_json,
                               platform::CommandReply reply);

// list_maintenance_commands: `dev_stores::maintenance_commands_for` of `storeKind`.
void list_maintenance_commands(const platform::AppHandle& app, std::string args_json,
                               platform::CommandReply reply);

// open_browser_cleaner: `scanner::browser::open::open_cleaner` of `request`.
void open_browser_cleaner(const platform::AppHandle& app, std::string args_json,
                          platform::CommandReply reply);

}  // namespace brindle::commands
