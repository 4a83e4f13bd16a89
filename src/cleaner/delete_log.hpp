#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/table.hpp"

namespace brindle::cleaner {

// What a line of the delete log records.
enum class DeleteMode : std::uint8_t {
    Trash,
    TrashDryRun,
    Permanent,
    PermanentDryRun,
    EmptyTrash,
    Maintenance,
};

// The mode's text in the log: "trash", "trash_dry_run", "permanent", "permanent_dry_run",
// "empty_trash", "maintenance".
std::string_view delete_mode_text(DeleteMode mode);

// One line of `delete_log.jsonl`; keys in this order.
struct DeleteLogEntry {
    std::uint64_t bytes_freed = 0;
    std::string mode;
    std::vector<std::string> paths;
    std::int64_t timestamp = 0;
};

const json::Table<DeleteLogEntry>& json_table(json::Tag<DeleteLogEntry>);

// The directory and file of the delete log, in the home directory.
inline constexpr char kDeleteLogDirName[] = ".kelvane";
inline constexpr char kDeleteLogFileName[] = "delete_log.jsonl";

// Appends one line to `.kelvane/delete_log.jsonl` in the home directory: the entry with the
// current time in Unix seconds, compact, then a line feed. The directory and file are made on
// first use (0777 and 0666 less the umask); neither is ever followed when it is a symbolic link
// ("Too many levels of symbolic links"). Lines from threads appending at once never
// interleave, and a line is always one of its own: after a last line cut short by a crash, a
// line feed comes first (`platform::append_line`). Errors: "No home directory.", "create log dir:
// ", "open delete log: " and "write delete log: " followed by the cause.
std::expected<void, std::string> append_delete_log(DeleteMode mode,
                                                   std::span<const std::string> paths,
                                                   std::uint64_t bytes_freed);

}  // namespace brindle::cleaner
