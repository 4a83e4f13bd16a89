#pragma once

#include <string>
#include <string_view>

// What a command does when a step after its work fails: the work was done (files went, a tool
// ran), so its reply stays the work's and the failure is told beside it.
namespace brindle::commands {

// Tells of `error`, a step of `command`'s follow-up that failed: the line
// "COMMAND follow-up: ERROR" on standard error and an activity-log entry
// (`activity_log::log_follow_up_failed`), which is dropped when the log cannot take it.
void report_follow_up_failure(std::string_view command, const std::string& error);

}  // namespace brindle::commands
