#include "models/maintenance.hpp"

#include "models/tables.hpp"

namespace brindle::models {

const json::Table<MaintenanceCommand>& json_table(json::Tag<MaintenanceCommand>) {
    static const auto& table = *new json::Table<MaintenanceCommand>(
        "MaintenanceCommand", {
                                  json::field("id", &MaintenanceCommand::id),
                                  json::field("label", &MaintenanceCommand::label),
                                  json::field("description", &MaintenanceCommand::description),
                                  json::field("command", &MaintenanceCommand::command),
                                  json::field("args", &MaintenanceCommand::args),
                                  json::field("confirm", &MaintenanceCommand::confirm),
                                  json::field("destructive", &MaintenanceCommand::destructive),
                              });
    return table;
}

const json::Table<MaintenanceResult>& json_table(json::Tag<MaintenanceResult>) {
    static const auto& table = *new json::Table<MaintenanceResult>(
        "MaintenanceResult", {
                                 json::field("commandId", &MaintenanceResult::command_id),
                                 json::field("exitCode", &MaintenanceResult::exit_code),
                                 json::field("stdout", &MaintenanceResult::stdout_text),
                                 json::field("stderr", &MaintenanceResult::stderr_text),
                                 json::field("durationMs", &MaintenanceResult::duration_ms),
                             });
    return table;
}

}  // namespace brindle::models
