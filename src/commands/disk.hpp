#pragma once

#include <string>

#include "platform/desktop.hpp"

namespace brindle::commands {

// get_disk_info: `disk::disk_info_impl` on the blocking pool, awaited by a worker task; a
// failed task answers "join disk info task: " and its failure, the measurement's own error passes
// through unchanged.
void get_disk_info(const platform::AppHandle& app, std::string args_json,
                   platform::CommandReply reply);

}  // namespace brindle::commands
