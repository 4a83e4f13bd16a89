/*
 * Maps the deletion result and progress to JSON objects with camel-case keys. Each table is built
 * once on first use and never freed. DeleteResult's partly_gone has no entry in its table, so it
 * gets no JSON key.
 */
#include "models/deletion.hpp"

#include "models/tables.hpp"

namespace brindle::models {

const json::Table<DeleteResult>& json_table(json::Tag<DeleteResult>) {
    static const auto& table = *new json::Table<DeleteResult>(
        "DeleteResult", {
                            json::field("succeeded", &DeleteResult::succeeded),
                            json::field("failed", &DeleteResult::failed),
                            json::field("bytesFreed", &DeleteResult::bytes_freed),
                        });
    return table;
}

const json::Table<DeleteProgress>& json_table(json::Tag<DeleteProgress>) {
    // All five progress fields are listed and none is marked kMayBeAbsent. The empty current path
    // of the last event is written as an empty string.
    static const auto& table = *new json::Table<DeleteProgress>(
        "DeleteProgress", {
                              json::field("currentPath", &DeleteProgress::current_path),
                              json::field("completed", &DeleteProgress::completed),
                              json::field("total", &DeleteProgress::total),
                              json::field("bytesDeleted", &DeleteProgress::bytes_deleted),
                              json::field("totalBytes", &DeleteProgress::total_bytes),
                          });
    return table;
}

}  // namespace brindle::models
