#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"

// The command dispatcher: every command of the program's own that the page invokes arrives here,
// on the main thread. Synchronous commands answer before `dispatch_command` returns; asynchronous
// ones answer later from their task (commands/async.hpp). Platform operations (`platform.*`)
// never come here: the desktop layer serves them.
namespace brindle::commands {

// What runs a command: it owns the request and answers `reply` exactly once.
using CommandBody = void (*)(const platform::AppHandle& app, std::string args_json,
                             platform::CommandReply reply);

struct CommandEntry {
    std::string_view name;
    // Null while the command's body is not part of the program yet: it then answers not found.
    CommandBody body;
};

// The command table: all 23 names, in the contract's order.
std::span<const CommandEntry> command_table();

// Runs the command `name` (matched exactly, byte for byte) with its argument object and takes
// `reply` over; returns false, leaving `reply` with the caller, for a name it does not serve.
bool dispatch_command(const platform::AppHandle& app, std::string_view name, std::string args_json,
                      platform::CommandReply& reply);

// "command <name> not found".
std::string command_not_found_text(std::string_view name);

// The desktop layer's command handler: `dispatch_command`, and the not-found text for a name it
// does not serve.
void handle_command(const platform::AppHandle& app, std::string name, std::string args_json,
                    platform::CommandReply reply);

}  // namespace brindle::commands
