#include "activity_log/activity_log.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "json/stream.hpp"
#include "paths/app_data_dir.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "power/mach_cpu.hpp"
#include "text/lossy.hpp"

namespace brindle::activity_log {
namespace {

namespace fs = std::filesystem;

// Held by every append (through its prune) and every clear.
std::mutex& log_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Whether `c` has the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Whether the line is empty or only white space. Bytes that are not valid UTF-8 are not blank.
bool is_blank(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        const auto lead = static_cast<unsigned char>(line[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (i + length > line.size()) return false;
        const std::string_view sequence = line.substr(i, length);
        if (length > 1 && !text::is_valid_utf8(sequence)) return false;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t j = 1; j < length; ++j)
            code = (code << 6) | (static_cast<unsigned char>(sequence[j]) & 0x3F);
        if (!is_white_space(code)) return false;
        i += length;
    }
    return true;
}

// The non-blank lines of a log, split at "\n" with one "\r" dropped from each line's end; a last
// line without "\n" counts.
std::vector<std::string_view> non_blank_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!is_blank(line)) lines.push_back(line);
    }
    return lines;
}

std::expected<fs::path, std::string> log_path() {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    return *dir / kLogFileName;
}

// The log's last `kMaxLines` non-blank lines, each ending in "\n", when it holds more; none
// when it is to stay as it is.
std::optional<std::string> pruned_text(const std::expected<std::string, std::string>& text) {
    if (!text) return std::nullopt;
    // Lines are kept as bytes, so a damaged line never stops the log from being held short.
    const std::vector<std::string_view> lines = non_blank_lines(*text);
    if (lines.size() <= kMaxLines) return std::nullopt;
    std::string kept;
    for (auto line = lines.end() - kMaxLines; line != lines.end(); ++line) {
        kept += *line;
        kept += '\n';
    }
    return kept;
}

std::expected<void, std::string> prune_failure(const platform::WriteFailure& failure) {
    return std::unexpected("prune activity log: " + failure.cause);
}

// The prune of the log in the data folder `folder`, read and written there.
std::expected<void, std::string> prune_locked(const platform::Fd& folder) {
    const std::string name(kLogFileName);
    const auto kept = pruned_text(platform::read_file_at(folder, name));
    if (!kept) return {};
    if (auto written = platform::write_file_atomic(folder, name, *kept); !written)
        return prune_failure(written.error());
    return {};
}

ActivityEntry stamped(std::string event) {
    ActivityEntry entry;
    entry.timestamp = platform::now_unix_seconds();
    entry.event = std::move(event);
    return entry;
}

void append_quietly(const ActivityEntry& entry) { (void)append_activity(entry); }

}  // namespace

const json::Table<ActivityEntry>& json_table(json::Tag<ActivityEntry>) {
    using json::kLeftOutWhenNone;
    static const auto& table = *new json::Table<ActivityEntry>(
        "ActivityEntry",
        {
            json::field("timestamp", &ActivityEntry::timestamp),
            json::field("event", &ActivityEntry::event),
            json::field("trigger", &ActivityEntry::trigger, kLeftOutWhenNone),
            json::field("scanType", &ActivityEntry::scan_type, kLeftOutWhenNone),
            json::field("targetPaths", &ActivityEntry::target_paths, kLeftOutWhenNone),
            json::field("durationMs", &ActivityEntry::duration_ms, kLeftOutWhenNone),
            json::field("reason", &ActivityEntry::reason, kLeftOutWhenNone),
            json::field("detail", &ActivityEntry::detail, kLeftOutWhenNone),
            json::field("totalBytes", &ActivityEntry::total_bytes, kLeftOutWhenNone),
            json::field("totalItems", &ActivityEntry::total_items, kLeftOutWhenNone),
            json::field("idleSeconds", &ActivityEntry::idle_seconds, kLeftOutWhenNone),
            json::field("cpuUsagePct", &ActivityEntry::cpu_usage_pct, kLeftOutWhenNone),
        });
    return table;
}

std::string entry_json(const ActivityEntry& entry) {
    // The table writes a float through a double, whose digits may be longer than the float's
    // own; the CPU figure is the last key, so its exact text goes on the end.
    ActivityEntry rest = entry;
    rest.cpu_usage_pct.reset();
    std::string text = json::write(rest);
    if (entry.cpu_usage_pct) {
        text.pop_back();
        text += ",\"cpuUsagePct\":";
        text += json::float_text(*entry.cpu_usage_pct);
        text += '}';
    }
    return text;
}

std::string entries_json(std::span<const ActivityEntry> entries) {
    std::string text = "[";
    for (const ActivityEntry& entry : entries) {
        if (text.size() > 1) text += ',';
        text += entry_json(entry);
    }
    text += ']';
    return text;
}

void log_scan_started(std::string trigger, std::string scan_type, std::optional<std::string> detail,
                      std::optional<std::vector<std::string>> target_paths) {
    ActivityEntry entry = stamped("scan_started");
    entry.trigger = std::move(trigger);
    entry.scan_type = std::move(scan_type);
    entry.detail = std::move(detail);
    entry.target_paths = std::move(target_paths);
    append_quietly(entry);
}

void log_scan_cancelled(std::string trigger, std::string reason) {
    ActivityEntry entry = stamped("scan_cancelled");
    entry.trigger = std::move(trigger);
    entry.reason = std::move(reason);
    entry.cpu_usage_pct = power::mach_cpu::system_cpu_usage_pct();
    append_quietly(entry);
}

void log_scan_completed(std::string trigger, std::string scan_type, std::uint64_t total_bytes,
                        std::uint64_t total_items, std::uint64_t duration_ms) {
    ActivityEntry entry = stamped("scan_completed");
    entry.trigger = std::move(trigger);
    entry.scan_type = std::move(scan_type);
    entry.total_bytes = total_bytes;
    entry.total_items = total_items;
    entry.duration_ms = duration_ms;
    append_quietly(entry);
}

void log_auto_scan_skipped(std::string reason, std::optional<std::uint64_t> idle_seconds) {
    ActivityEntry entry = stamped("auto_scan_skipped");
    entry.trigger = "auto";
    entry.reason = std::move(reason);
    entry.idle_seconds = idle_seconds;
    entry.cpu_usage_pct = power::mach_cpu::system_cpu_usage_pct();
    append_quietly(entry);
}

void log_follow_up_failed(std::string command, std::string reason) {
    ActivityEntry entry = stamped("follow_up_failed");
    entry.trigger = std::move(command);
    entry.reason = std::move(reason);
    append_quietly(entry);
}

std::expected<void, std::string> append_activity(const ActivityEntry& entry) {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    auto folder = paths::make_data_folder(*dir);
    if (!folder) return std::unexpected("create log dir: " + folder.error());
    // The writer makes invalid texts lossy instead of failing, so serialising cannot fail.
    const std::string line = entry_json(entry) + "\n";
    std::lock_guard lock(log_mutex());
    if (auto appended = platform::append_line(*folder, std::string(kLogFileName), line);
        !appended) {
        const bool at_open = appended.error().step == platform::WriteFailure::Step::Open;
        return std::unexpected((at_open ? "open activity log: " : "write activity log: ") +
                               appended.error().cause);
    }
    return prune_locked(*folder);
}

std::expected<void, std::string> prune_log_file(const fs::path& log_file) {
    std::lock_guard lock(log_mutex());
    const auto kept = pruned_text(platform::read_file(log_file));
    if (!kept) return {};
    if (auto written = platform::write_file_atomic(log_file, *kept); !written)
        return prune_failure(written.error());
    return {};
}

std::expected<std::vector<ActivityEntry>, std::string> get_activity_logs(
    std::optional<std::uint64_t> limit) {
    auto log_file = log_path();
    if (!log_file) return std::unexpected(log_file.error());
    if (!platform::file_stat(*log_file, /*follow_links=*/true)) return std::vector<ActivityEntry>{};
    auto text = platform::read_file(*log_file);
    if (!text) return std::unexpected("read activity log: " + text.error());
    if (!text::is_valid_utf8(*text)) {
        return std::unexpected(std::string("read activity log: invalid UTF-8"));
    }
    const std::uint64_t keep = limit.value_or(kDefaultLimit);
    std::vector<ActivityEntry> entries;
    const std::vector<std::string_view> lines = non_blank_lines(*text);
    // Newest first: walk from the end, and stop once the limit is reached.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (keep != 0 && entries.size() >= keep) break;
        auto entry = json::read_text<ActivityEntry>(*line);
        if (entry) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::expected<void, std::string> clear_activity_logs_cmd() {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    std::lock_guard lock(log_mutex());
    if (!platform::file_stat(*dir / kLogFileName, /*follow_links=*/true)) return {};
    auto folder = paths::make_data_folder(*dir);
    if (!folder) return std::unexpected("clear activity log: " + folder.error());
    if (auto written = platform::write_file_atomic(*folder, std::string(kLogFileName), "");
        !written) {
        return std::unexpected("clear activity log: " + written.error().cause);
    }
    return {};
}

}  // namespace brindle::activity_log
