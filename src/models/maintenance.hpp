#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brindle::models {

// One cache-cleaning command that a store offers.
struct MaintenanceCommand {
    std::string id;
    std::string label;
    std::string description;
    std::string command;
    std::vector<std::string> args;
    bool confirm = false;
    bool destructive = false;

    bool operator==(const MaintenanceCommand&) const = default;
};

// The outcome of one run; `exit_code` is -1 when a signal ended the process.
struct MaintenanceResult {
    std::string command_id;
    std::int32_t exit_code = 0;
    std::string stdout_text;
    std::string stderr_text;
    std::uint64_t duration_ms = 0;

    bool operator==(const MaintenanceResult&) const = default;
};

}  // namespace brindle::models
