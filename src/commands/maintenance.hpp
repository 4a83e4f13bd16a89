#pragma once

#include <string>

#include "platform/desktop.hpp"

namespace brindle::commands {

// run_maintenance_command: `dev_stores::maintenance::run` of `storeKind`, `commandId` and
// `storePath` on the pool (join text "run_maintenance_command join: "), however long the tool
// takes. A tool that exits with any status but 0 is answered as it is. After a status of 0 the
// worker refreshes what the store path touches (`dev_stores::refresh_for_changed_paths`, with
// its events), then appends the "maintenance" line "<kind> <commandId>" to the delete log, whose
// error then replaces the result.
void run_maintenance_command(const platform::AppHandle& app, std::string args_json,
                             platform::CommandReply reply);

}  // namespace brindle::commands
