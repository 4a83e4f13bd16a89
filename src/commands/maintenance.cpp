#include "commands/maintenance.hpp"

#include <filesystem>
#include <utility>

#include "cleaner/delete_log.hpp"
#include "commands/args.hpp"
#include "commands/async.hpp"
#include "commands/follow_up.hpp"
#include "commands/reply.hpp"
#include "dev_stores/lifecycle.hpp"
#include "dev_stores/maintenance.hpp"

namespace brindle::commands {

void run_maintenance_command(const platform::AppHandle& app, std::string args_json,
                             platform::CommandReply reply) {
    spawn_command(
        app, std::move(args_json), std::move(reply),
        [](const platform::AppHandle& app, std::string_view args_json) -> platform::CommandResult {
            auto args = read_run_maintenance_command(app, args_json);
            if (!args) return std::unexpected(std::move(args.error()));
            auto result =
                on_pool(app, "run_maintenance_command join: ",
                        [kind = args->store_kind, id = args->command_id, path = args->store_path] {
                            return dev_stores::maintenance::run(kind, id, path);
                        });
            // A tool that failed is still an answered command: its result says so.
            if (!result || result->exit_code != 0) return reply_of(result);

            platform::AppHandle sink = app;
            const std::filesystem::path changed[] = {args->store_path};
            dev_stores::refresh_for_changed_paths(sink, *args->scan_state, changed);
            const std::string line =
                std::string(models::name(args->store_kind)) + " " + result->command_id;
            // The tool ran: a log that cannot take its line is told beside the result.
            if (auto logged = cleaner::append_delete_log(cleaner::DeleteMode::Maintenance,
                                                         std::span(&line, 1), 0);
                !logged)
                report_follow_up_failure("run_maintenance_command", logged.error());
            return reply_of(result);
        });
}

}  // namespace brindle::commands
