#include "commands/follow_up.hpp"

#include <cstdio>

#include "activity_log/activity_log.hpp"

namespace brindle::commands {

void report_follow_up_failure(std::string_view command, const std::string& error) {
    std::string line(command);
    line += " follow-up: ";
    line += error;
    line += '\n';
    // Standard error first: on a full disk it is the one place the failure still reaches.
    std::fputs(line.c_str(), stderr);
    activity_log::log_follow_up_failed(std::string(command), error);
}

}  // namespace brindle::commands
