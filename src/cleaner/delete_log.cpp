#include "cleaner/delete_log.hpp"

#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/home.hpp"

namespace brindle::cleaner {

std::string_view delete_mode_text(DeleteMode mode) {
    switch (mode) {
        case DeleteMode::Trash:
            return "trash";
        case DeleteMode::TrashDryRun:
            return "trash_dry_run";
        case DeleteMode::Permanent:
            return "permanent";
        case DeleteMode::PermanentDryRun:
            return "permanent_dry_run";
        case DeleteMode::EmptyTrash:
            return "empty_trash";
        case DeleteMode::Maintenance:
            break;
    }
    return "maintenance";
}

const json::Table<DeleteLogEntry>& json_table(json::Tag<DeleteLogEntry>) {
    static const json::Table<DeleteLogEntry> table(
        "DeleteLogEntry", {
                              json::field("bytes_freed", &DeleteLogEntry::bytes_freed),
                              json::field("mode", &DeleteLogEntry::mode),
                              json::field("paths", &DeleteLogEntry::paths),
                              json::field("timestamp", &DeleteLogEntry::timestamp),
                          });
    return table;
}

std::expected<void, std::string> append_delete_log(DeleteMode mode,
                                                   std::span<const std::string> paths,
                                                   std::uint64_t bytes_freed) {
    const auto home = platform::home_dir();
    if (!home) return std::unexpected(std::string("No home directory."));
    // Made and opened from the home without following a link: the log never lands elsewhere.
    auto dir = platform::make_folder_below(*home, kDeleteLogDirName);
    if (!dir) return std::unexpected("create log dir: " + dir.error());
    DeleteLogEntry entry;
    entry.bytes_freed = bytes_freed;
    entry.mode = std::string(delete_mode_text(mode));
    entry.paths.assign(paths.begin(), paths.end());
    entry.timestamp = platform::now_unix_seconds();
    if (auto appended = platform::append_line(*dir, kDeleteLogFileName, json::write(entry) + "\n");
        !appended) {
        const bool at_open = appended.error().step == platform::WriteFailure::Step::Open;
        return std::unexpected((at_open ? "open delete log: " : "write delete log: ") +
                               appended.error().cause);
    }
    return {};
}

}  // namespace brindle::cleaner
