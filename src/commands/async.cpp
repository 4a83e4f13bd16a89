/*
 * Runs each asynchronous command's body as one runtime task that answers through its reply,
 * whether the body returns a result or throws.
 */
#include "commands/async.hpp"

#include <exception>

namespace brindle::commands {

void spawn_command(const platform::AppHandle& app, std::string args_json,
                   platform::CommandReply reply, AsyncBody body) {
    // Everything is captured by value, since this call returns before the task runs; `mutable`
    // lets the captured move-only body be invoked.
    app.runtime().spawn([app, args_json = std::move(args_json), reply = std::move(reply),
                         body = std::move(body)]() mutable {
        platform::CommandResult result;
        try {
            result = body(app, args_json);
        } catch (...) {
            result = std::unexpected(platform::describe_panic(std::current_exception()));
        }
        reply(std::move(result));
    });
}

}  // namespace brindle::commands
