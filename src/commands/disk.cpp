/*
 * Answers get_disk_info from an asynchronous worker task that runs the disk measurement on the
 * blocking pool; its result, or the failed join's message behind "join disk info task: ", becomes
 * the reply.
 */
#include "commands/disk.hpp"

#include <utility>

#include "commands/async.hpp"
#include "commands/reply.hpp"
#include "disk/info.hpp"

namespace brindle::commands {

void get_disk_info(const platform::AppHandle& app, std::string args_json,
                   platform::CommandReply reply) {
    spawn_command(app, std::move(args_json), std::move(reply),
                  [](const platform::AppHandle& app, std::string_view) {
                      return reply_of(on_pool(app, "join disk info task: ", disk::disk_info_impl));
                  });
}

}  // namespace brindle::commands
