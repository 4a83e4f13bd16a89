#pragma once

// The package tools' own cache-cleaning commands: the fixed table the stores offer, the lookup the
// interface lists them with, and the run of one command through the user's login shell.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.hpp"
#include "models/maintenance.hpp"

namespace brindle::dev_stores {

// The commands the store of `kind` offers, a new list on every call (empty for a store without
// commands); "Unknown store kind." when no store has that kind.
std::expected<std::vector<models::MaintenanceCommand>, std::string> maintenance_commands_for(
    models::StoreKind kind);

}  // namespace brindle::dev_stores

namespace brindle::dev_stores::maintenance {

// The fixed table's rows for `kind`, a new list on every call: one command for pnpm, npm, yarn,
// bun, pip and cocoapods, none for every other kind. Each store's `maintenance_commands`
// returns these.
std::vector<models::MaintenanceCommand> table_commands(models::StoreKind kind);

// The line the shell runs for `command`: the program name, then each argument, every word in
// single quotes (a quote inside a word as '\''), joined by single blanks.
std::string command_line(const models::MaintenanceCommand& command);

// The shell used when SHELL is unset or not valid UTF-8.
inline constexpr std::string_view kFallbackShell = "/bin/zsh";

// The program `run` starts: `SHELL` when set and valid UTF-8 (an empty value included), else
// `fallback`.
std::string shell_program(std::string_view fallback = kFallbackShell);

// `stderr_text` without the complaint an interactive shell started without a terminal prints
// before it runs anything: bash's two lines ("NAME: cannot set terminal process group (N): WHY",
// "NAME: no job control in this shell") and dash's one ("NAME: N: can't access tty; job control
// turned off"), in English, and only as the first lines. Everything after them, the tool's own
// standard error, stays as it is.
std::string_view without_shell_start_up_complaint(std::string_view stderr_text);

// Runs the command `command_id` of the store of `kind` to its end through the user's shell
// (`shell_program(fallback_shell)`: SHELL, else /bin/zsh; tests, which start a real login
// shell only in a home of their own, pass a stand-in as the fallback) as
// [shell, "-ilc", line] in a session of its own (no terminal for the shell to take over; its
// process group is one of `platform::child_groups()`, which the application ends as it ends), with
// the environment inherited, standard input empty and both outputs captured, and reports its
// exit status (-1 for a signal), lossy outputs (standard error without the shell's start-up
// complaint about the missing terminal) and monotonic duration whatever the status. `store_path`
// must equal, component by component and as written, the path text of a folder the kind's store
// detects in the current home; the shell starts in that folder's own path. Fails with "Unknown
// store kind.", "Unknown maintenance command: " + the id, "No home directory.", or "run maintenance
// command: " + why (a folder that is not detected, the same command still running in that folder:
// "LABEL is already running in FOLDER.", or the system's text when the shell cannot be started or
// waited for); nothing runs then. Blocks for as long as the command runs; safe to call from
// several threads at once.
std::expected<models::MaintenanceResult, std::string> run(
    models::StoreKind kind, std::string_view command_id, std::string_view store_path,
    std::string_view fallback_shell = kFallbackShell);

}  // namespace brindle::dev_stores::maintenance
