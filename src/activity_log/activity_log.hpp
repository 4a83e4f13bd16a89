#pragma once

// The activity log: what the background re-scanning did, and the follow-ups of commands that
// failed after their work was done, one `ActivityEntry` per line of `activity.jsonl` in the data
// directory, cut to its newest 2000 lines.
//
// One process-wide lock serialises every append (with its prune) and every clear, so a clear is
// never undone by a prune's rewrite and lines never interleave. Reads take no lock: the file is
// only ever appended to or replaced whole.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/table.hpp"

namespace brindle::activity_log {

inline constexpr std::string_view kLogFileName = "activity.jsonl";
// Non-blank lines a prune keeps.
inline constexpr std::size_t kMaxLines = 2000;
// Entries `get_activity_logs` returns when no limit is given.
inline constexpr std::uint64_t kDefaultLimit = 500;

// One line of the log. An absent optional is left out of the line, never written as null.
struct ActivityEntry {
    std::int64_t timestamp = 0;  // Unix seconds, when the entry was built
    std::string event;           // "scan_started", "scan_cancelled", "scan_completed", ...
    std::optional<std::string> trigger;
    std::optional<std::string> scan_type;
    std::optional<std::vector<std::string>> target_paths;
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::string> reason;
    std::optional<std::string> detail;
    std::optional<std::uint64_t> total_bytes;
    std::optional<std::uint64_t> total_items;
    std::optional<std::uint64_t> idle_seconds;
    std::optional<float> cpu_usage_pct;

    bool operator==(const ActivityEntry&) const = default;
};

// Keys `timestamp`, `event`, `trigger`, `scanType`, `targetPaths`, `durationMs`, `reason`,
// `detail`, `totalBytes`, `totalItems`, `idleSeconds`, `cpuUsagePct`. Reading requires the first
// two; the others may be missing or null; undeclared keys are skipped; a repeated key or a value
// of the wrong type rejects the line. Write entries with `entry_json`, not through the table.
const json::Table<ActivityEntry>& json_table(json::Tag<ActivityEntry>);

// The entry in compact JSON, as on a line of the log (without the line feed); `cpuUsagePct` with
// the fewest digits that read back as the same float.
std::string entry_json(const ActivityEntry& entry);

// A compact JSON array of `entries`, each written as by `entry_json`: the reply of the
// `get_activity_logs` command.
std::string entries_json(std::span<const ActivityEntry> entries);

// The builders: each stamps the current time, then fills its own fields (`cpuUsagePct` sampled
// after the time stamp) and appends the entry. Errors are dropped: logging never stops a drain,
// nor a command.
//
// event "scan_started": `trigger`, `scanType`, and `detail` and `targetPaths` when given.
void log_scan_started(std::string trigger, std::string scan_type,
                      std::optional<std::string> detail = std::nullopt,
                      std::optional<std::vector<std::string>> target_paths = std::nullopt);
// event "scan_cancelled": `trigger`, `reason`, `cpuUsagePct`.
void log_scan_cancelled(std::string trigger, std::string reason);
// event "scan_completed": `trigger`, `scanType`, `totalBytes`, `totalItems`, `durationMs`.
void log_scan_completed(std::string trigger, std::string scan_type, std::uint64_t total_bytes,
                        std::uint64_t total_items, std::uint64_t duration_ms);
// event "auto_scan_skipped": `trigger` "auto", `reason`, `idleSeconds` when given, `cpuUsagePct`.
void log_auto_scan_skipped(std::string reason,
                           std::optional<std::uint64_t> idle_seconds = std::nullopt);
// event "follow_up_failed": `trigger` the command whose work was done ("move_to_trash", ...),
// `reason` the error of the step after it that failed.
void log_follow_up_failed(std::string command, std::string reason);

// Appends `entry` as one line of its own (`platform::append_line`) to the data directory's log,
// creating the directory and the file, then prunes the log. Errors: the data directory's text, or
// "create log dir: ", "open activity log: ", "write activity log: ", "prune activity log: " and the
// system's text. A failed write leaves no part of the line; an entry appended stays appended when
// the prune fails.
std::expected<void, std::string> append_activity(const ActivityEntry& entry);

// Cuts the log at `log_file` to its last 2000 non-blank lines when it holds more (lines that do
// not parse count and are kept), replacing the file whole with each line ending in "\n". With 2000
// or fewer the file is not touched, blank lines included; a file that cannot be read is left
// alone. Error: "prune activity log: " and the system's text.
std::expected<void, std::string> prune_log_file(const std::filesystem::path& log_file);

// The log's readable entries, newest first: at most `limit` of them (absent: 500; 0: all). Blank
// lines and lines that do not read as an entry are skipped. No file is an empty list. Errors: the
// data directory's text, or "read activity log: " and the system's text (also for a file that is
// not valid UTF-8).
std::expected<std::vector<ActivityEntry>, std::string> get_activity_logs(
    std::optional<std::uint64_t> limit = std::nullopt);

// Empties the log; with no log file nothing is done and nothing is created. Errors: the data
// directory's text, or "clear activity log: " and the system's text.
std::expected<void, std::string> clear_activity_logs_cmd();

}  // namespace brindle::activity_log
