#pragma once

#include <string>

#include "platform/desktop.hpp"

namespace brindle::commands {

// run_maintenance_command: `dev_stores::maintenance::run` of `storeKind`, `commandId` and
// `storePath` on the pool (join text "run_maintenance_command join: "), however long the tool
// takes. A tool that exits with any status but 0 is answered as it is. After a status of 0 the
// worker refreshes what the store path touches (`dev_stores::refresh_for_changed_paths`, with
// its events), then appends the "maintenance" line "<kind> <commandId>" to the delete log; the
// tool ran, so a log that cannot take the line is told beside the result
// (`report_follow_up_failure`), never in its place.
void run_maintenance_command(const platform::AppHandle& app, std::string args_json,
                             platform::CommandReply reply);

}  // namespace brindle::commands
