/*
 * Reports application bundles whose last use is at least `threshold_days` old, each as a Review
 * item. For every bundle outside /System/ and inside the scope, judge runs mdls for the bundle's
 * last-used date and version. parse_mdls_output turns that output into SpotlightInfo. When
 * Spotlight gives no date, judge falls back to the executable's modification time, then the
 * bundle's own. Bundles younger than the threshold are dropped. Bundles with no time at all are
 * kept with a no-metadata description.
 */
#include "scanner/dormant_apps.hpp"

#include <algorithm>
#include <vector>

#include "models/item_id.hpp"
#include "paths/text.hpp"
#include "platform/clock.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "platform/process.hpp"
#include "plist/plist.hpp"
#include "scanner/app_bundles.hpp"
#include "scanner/util.hpp"
#include "text/date.hpp"
#include "text/lower.hpp"
#include "text/trim.hpp"

namespace brindle::scanner::dormant_apps {
namespace {

namespace fs = std::filesystem;

// Ages are whole days by integer division, so partial days are dropped.
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::string_view kNoMetadata = "No last-used metadata found; review before removing.";

// Such values count as absent, so they are never parsed as a date or shown as a version.
bool means_none(std::string_view value) {
    return value.empty() || text::equal_ignoring_ascii_case(value, "null") ||
           text::equal_ignoring_ascii_case(value, "(null)");
}

// The first two values of the output, split at NUL or line feed (a carriage return before a
// line feed belongs to the break).
std::vector<std::string_view> first_two_values(std::string_view text) {
    std::vector<std::string_view> values;
    while (values.size() < 2 && !text.empty()) {
        const std::size_t end = text.find_first_of(std::string_view("\0\n", 2));
        std::string_view value = text.substr(0, end);
        // A carriage return is stripped only before a line feed. Before a NUL it stays part of the
        // value. For example, "A\r\nB\0C" gives "A" and "B", and "C" is never read.
        if (end != std::string_view::npos && text[end] == '\n' && value.ends_with('\r'))
            value.remove_suffix(1);
        values.push_back(value);
        // With no separator left, the rest of the text is the last value.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return values;
}

SpotlightInfo query_spotlight(const fs::path& bundle) {
    platform::ProcessRequest request;
    // Falls back to the bare program name when the absolute path does not exist.
    request.program = platform::file_stat("/usr/bin/mdls", true) ? "/usr/bin/mdls" : "mdls";
    // The date is asked for first and the version second; parse_mdls_output reads the values in
    // that order.
    request.args = {"-raw",  "-name",          "kMDItemLastUsedDate",
                    "-name", "kMDItemVersion", bundle.native()};
    auto result = platform::run_process(request);
    // A failed run yields empty info, so judge relies only on file times.
    if (!result) return {};
    return parse_mdls_output(result->stdout_text());
}

// Whether `name` names a file directly inside a folder: one component, not "." or "..".
bool is_plain_file_name(std::string_view name) {
    // This rejects names that would climb out of or reach below `Contents/MacOS`.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The bundle's executable: the one `CFBundleExecutable` names in `Contents/MacOS` when it exists,
// else the first regular file there (links followed), else none.
std::optional<fs::path> find_executable(const fs::path& bundle) {
    const fs::path macos = bundle / "Contents" / "MacOS";
    // If Info.plist is unreadable, the key is missing, or the named file is absent, the first
    // regular file is used instead.
    if (auto info = plist::Dictionary::read(bundle / "Contents" / "Info.plist")) {
        // The name comes from the bundle; one that leaves the folder is no executable of it.
        if (auto name = info->string_at("CFBundleExecutable"); name && is_plain_file_name(*name)) {
            fs::path named = macos / *name;
            if (platform::file_stat(named, true)) return named;
        }
    }
    std::optional<fs::path> first;
    (void)platform::for_each_child(macos, [&](const platform::WalkEntry& entry, bool, auto&) {
        if (first) return;
        auto stat = platform::file_stat(fs::path(entry.path), true);
        if (stat && stat->type == platform::FileType::Regular) first = fs::path(entry.path);
    });
    return first;
}

std::optional<models::ScanItem> judge(const fs::path& bundle, std::uint32_t threshold_days,
                                      std::int64_t now) {
    const SpotlightInfo spotlight = query_spotlight(bundle);
    std::optional<std::int64_t> bundle_time;
    if (auto mtime = util::file_mtime_unix(bundle)) bundle_time = *mtime;
    std::optional<std::int64_t> executable_time;
    if (auto executable = find_executable(bundle)) {
        if (auto mtime = util::file_mtime_unix(*executable)) executable_time = *mtime;
    }

    // The executable's time wins over the bundle folder's; Spotlight's date wins over both.
    const std::optional<std::int64_t> file_time = executable_time ? executable_time : bundle_time;
    const std::optional<std::int64_t> last_use =
        spotlight.last_used ? spotlight.last_used : file_time;
    std::string description;
    if (!last_use) {
        description = kNoMetadata;
    } else {
        // For example, a last use 200000 seconds ago gives age 2. That is kept with a threshold of
        // 2 and dropped with 3. A last use in the future gives a negative age, which is dropped
        // for any threshold.
        const std::int64_t age = (now - *last_use) / kSecondsPerDay;
        if (age < static_cast<std::int64_t>(threshold_days)) return std::nullopt;
        const std::string tail = " days ago (>" + std::to_string(threshold_days) + "d).";
        // The wording tells whether the age came from Spotlight or from a file time.
        description = spotlight.last_used ? "Last used about " + std::to_string(age) + tail
                                          : "No last-used metadata; bundle last touched about " +
                                                std::to_string(age) + tail;
    }
    // The version is appended even to the no-metadata text.
    if (spotlight.version) description += " (version " + *spotlight.version + ")";

    models::ScanItem item;
    item.id = models::new_item_id();
    item.category = models::Category::DormantApps;
    item.name = paths::name_or(bundle.stem().native(), "App");
    item.path = paths::path_text(bundle.native());
    item.size_bytes = util::dir_size_cached(bundle).bytes;
    // `last_modified` is always the bundle folder's own time, even when the executable's time
    // judged the age.
    item.last_modified = bundle_time;
    // `last_accessed` holds whichever time the age was judged from, or none.
    item.last_accessed = last_use;
    item.verdict = models::Verdict::Review;
    item.description = std::move(description);
    item.is_deletable = paths::text_is_exact(bundle.native());
    item.has_children = false;
    return item;
}

}  // namespace

SpotlightInfo parse_mdls_output(std::string_view output) {
    SpotlightInfo info;
    const std::vector<std::string_view> values = first_two_values(output);
    if (!values.empty()) {
        const std::string_view date = text::trim_white_space(values[0]);
        if (!means_none(date)) {
            // The space-separated pattern is tried first, then RFC 3339. If both fail, `last_used`
            // stays empty.
            info.last_used = text::unix_seconds_from_pattern(date, "%Y-%m-%d %H:%M:%S %z");
            if (!info.last_used) info.last_used = text::unix_seconds_from_rfc3339(date);
        }
    }
    if (values.size() > 1) {
        std::string_view version = text::trim_white_space(values[1]);
        while (version.starts_with('"')) version.remove_prefix(1);
        while (version.ends_with('"')) version.remove_suffix(1);
        if (!means_none(version)) info.version = std::string(version);
    }
    return info;
}

CategoryResult scan_dormant_apps(const fs::path& home, std::uint32_t threshold_days,
                                 ScopeList scope) {
    const std::vector<fs::path> folders = app_bundles::application_folders(home);
    return scan_dormant_apps(home, threshold_days, scope, folders);
}

// `home` is not used; only the given folders are searched, in their order.
CategoryResult scan_dormant_apps(const fs::path& /*home*/, std::uint32_t threshold_days,
                                 ScopeList scope, std::span<const fs::path> application_folders) {
    // One clock reading serves the whole scan, so every bundle's age is measured against the same
    // instant.
    const std::int64_t now = platform::now_unix_seconds();
    std::vector<models::ScanItem> items;
    for (const fs::path& folder : application_folders) {
        for (const fs::path& bundle : app_bundles::bundles_in(folder)) {
            // This is tested on the path text, so only bundles whose text starts with "/System/"
            // are skipped.
            if (paths::path_text(bundle.native()).starts_with("/System/")) continue;
            if (scope && !util::path_touches_any(bundle, *scope)) continue;
            if (auto item = judge(bundle, threshold_days, now)) items.push_back(std::move(*item));
        }
    }
    return items;
}

}  // namespace brindle::scanner::dormant_apps
