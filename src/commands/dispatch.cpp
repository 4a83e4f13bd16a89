/*
 * Routes a command named by the page to its handler through one fixed table of names and
 * functions. Synchronous bodies are wrapped by answer_now, so every entry takes the same app,
 * argument text and reply. handle_command looks the name up through dispatch_command and replies
 * with a not-found error itself when nothing ran. The reply is moved out only when a handler takes
 * it, which is why the caller can still use it after a miss.
 */
#include "commands/dispatch.hpp"

#include <array>
#include <utility>

#include "commands/deletion.hpp"
#include "commands/disk.hpp"
#include "commands/maintenance.hpp"
#include "commands/query.hpp"
#include "commands/sync.hpp"
#include "commands/system.hpp"

namespace brindle::commands {
namespace {

using SyncBody = platform::CommandResult (*)(const platform::AppHandle&, std::string_view);

// Adapts a body that returns its result directly: it runs on the calling thread and replies before
// returning, getting the argument text as a view.
template <SyncBody body>
void answer_now(const platform::AppHandle& app, std::string args_json,
                platform::CommandReply reply) {
    reply(body(app, args_json));
}

// Searched in order by exact name, so with a repeated name only the first entry is ever reached.
constexpr std::array kCommands = {
    CommandEntry{"get_cached_scan", answer_now<get_cached_scan>},
    CommandEntry{"get_scan_results", answer_now<get_scan_results>},
    CommandEntry{"prune_scan_items", answer_now<prune_scan_items>},
    CommandEntry{"save_app_config", answer_now<save_app_config>},
    CommandEntry{"get_app_config", answer_now<get_app_config>},
    CommandEntry{"prune_store_entries", answer_now<prune_store_entries>},
    CommandEntry{"get_activity_logs", answer_now<get_activity_logs>},
    CommandEntry{"clear_activity_logs_cmd", answer_now<clear_activity_logs_cmd>},
    CommandEntry{"get_disk_info", get_disk_info},
    CommandEntry{"check_full_disk_access", check_full_disk_access},
    CommandEntry{"open_privacy_settings", open_privacy_settings},
    CommandEntry{"preview_in_finder", preview_in_finder},
    CommandEntry{"move_to_trash", move_to_trash},
    CommandEntry{"delete_permanently", delete_permanently},
    CommandEntry{"empty_trash", empty_trash},
    CommandEntry{"list_subfolders", list_subfolders},
    CommandEntry{"list_store_entries", list_store_entries},
    CommandEntry{"list_browser_profiles", list_browser_profiles},
    CommandEntry{"list_folder_files", list_folder_files},
    CommandEntry{"list_immediate_file_paths", list_immediate_file_paths},
    CommandEntry{"list_maintenance_commands", list_maintenance_commands},
    CommandEntry{"run_maintenance_command", run_maintenance_command},
    CommandEntry{"open_browser_cleaner", open_browser_cleaner},
};
// Pins the table's count: adding or removing an entry without changing this number fails to
// compile.
static_assert(kCommands.size() == 23);

}  // namespace

// The span views the static array, so it stays valid for the whole program.
std::span<const CommandEntry> command_table() { return kCommands; }

bool dispatch_command(const platform::AppHandle& app, std::string_view name, std::string args_json,
                      platform::CommandReply& reply) {
    // Comparing views compares lengths first, so most names are told apart at once.
    for (const CommandEntry& entry : kCommands) {
        if (entry.name != name) continue;
        // An entry without a body counts as unknown, so the caller answers not found.
        if (entry.body == nullptr) return false;
        // The reply is moved only here; on every false return it stays with the caller.
        entry.body(app, std::move(args_json), std::move(reply));
        return true;
    }
    return false;
}

// For the name "foo" this is "command foo not found".
std::string command_not_found_text(std::string_view name) {
    return "command " + std::string(name) + " not found";
}

void handle_command(const platform::AppHandle& app, std::string name, std::string args_json,
                    platform::CommandReply reply) {
    if (!dispatch_command(app, name, std::move(args_json), reply))
        reply(std::unexpected(command_not_found_text(name)));
}

}  // namespace brindle::commands
