#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/desktop.hpp"

// How the asynchronous commands are handed to the runtime. A command's whole request moves into
// one task on the asynchronous worker, which reads the arguments, does the work and answers;
// the dispatcher keeps nothing of it. Work that blocks goes to the pool from inside that task:
//
//     spawn_command(app, std::move(args_json), std::move(reply),
//                   [](const platform::AppHandle& app, std::string_view args_json) {
//                       auto args = read_path_args("list_subfolders", args_json);
//                       if (!args) return platform::CommandResult(std::unexpect, args.error());
//                       return reply_of(on_pool(app, "list_subfolders join: ",
//                                               [path = args->path] { return list(path); }));
//                   });
//
// "Pool, then worker" is the same with the follow-up steps after `on_pool` in the task.
namespace brindle::commands {

// The body of an asynchronous command: runs on the asynchronous worker, its value is the reply.
using AsyncBody = std::move_only_function<platform::CommandResult(const platform::AppHandle& app,
                                                                  std::string_view args_json)>;

// Starts `body` on the asynchronous worker with the request and returns at once; `reply` gets
// the body's result from the worker. An exception escaping the body is answered with its
// `describe_panic` text, so the caller always hears back.
void spawn_command(const platform::AppHandle& app, std::string args_json,
                   platform::CommandReply reply, AsyncBody body);

// Runs `work` on the blocking pool and waits for its value (called from a worker task). A throw
// from `work` gives `join_text` followed by the exception's text; an error `work` returns as a
// std::expected passes through unchanged.
template <class Work>
auto on_pool(const platform::AppHandle& app, std::string_view join_text, Work work) {
    return app.runtime().spawn_blocking(std::move(work)).join(join_text);
}

}  // namespace brindle::commands
