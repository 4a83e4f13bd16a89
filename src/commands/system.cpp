#include "commands/system.hpp"

#include <utility>

#include "commands/args.hpp"
#include "commands/async.hpp"
#include "commands/reply.hpp"
#include "platform/launcher.hpp"

namespace brindle::commands {
namespace {

std::expected<void, std::string> judge(const platform::OpenOutcome& outcome,
                                       std::string_view failed, std::string_view nonzero) {
    if (!outcome) return std::unexpected(std::string(failed) + outcome.error());
    if (*outcome != 0) return std::unexpected(std::string(nonzero));
    return {};
}

platform::CommandResult null_or(std::expected<void, std::string> outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return std::string(kNullReply);
}

}  // namespace

std::expected<void, std::string> open_path_in_file_manager(std::string_view path) {
    return judge(platform::reveal_in_file_manager(path),
                 "open -R failed: ", "open -R returned non-zero exit code.");
}

void open_privacy_settings(const platform::AppHandle& app, std::string args_json,
                           platform::CommandReply reply) {
    spawn_command(app, std::move(args_json), std::move(reply),
                  [](const platform::AppHandle&, std::string_view) {
                      return null_or(judge(platform::open_address(kFullDiskAccessPane),
                                           "open System Settings failed: ",
                                           "open System Settings returned non-zero exit code."));
                  });
}

void preview_in_finder(const platform::AppHandle& app, std::string args_json,
                       platform::CommandReply reply) {
    spawn_command(
        app, std::move(args_json), std::move(reply),
        [](const platform::AppHandle&, std::string_view args_json) -> platform::CommandResult {
            auto args = read_path_args("preview_in_finder", args_json);
            if (!args) return std::unexpected(std::move(args.error()));
            return null_or(open_path_in_file_manager(args->path));
        });
}

}  // namespace brindle::commands
