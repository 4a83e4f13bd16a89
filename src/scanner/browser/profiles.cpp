/*
 * Lists one browser's profiles as store entries. For Chromium-family browsers it reads `Local
 * State` with the strict JSON reader to map profile folders to display names and last-active
 * times, then goes through the cache folder's subfolders. For Firefox it parses `profiles.ini` and
 * maps each profile folder to its counterpart under the cache folder. Each folder kept is sized,
 * judged by `verdict_for_last_used` and built into an entry whose id depends only on kind and
 * path. `capped` then orders them by size and keeps at most `kMaxProfiles`.
 */
#include "scanner/browser/profiles.hpp"

#include <algorithm>
#include <vector>

#include "dev_stores/ids.hpp"
#include "dev_stores/inventory.hpp"
#include "json/strict.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/clock.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "scanner/util.hpp"
#include "text/lossy.hpp"
#include "text/trim.hpp"

namespace brindle::scanner::browser::profiles {

namespace {

namespace fs = std::filesystem;
using models::StoreEntry;
using models::Verdict;

// Seconds from 1601-01-01 to 1970-01-01, both UTC.
constexpr std::int64_t kWindowsEpochOffset = 11'644'473'600;
// With now = 1,700,000,000 an active time is accepted from 753,920,000 to 1,700,086,400 Unix
// seconds, both ends included.
constexpr std::int64_t kOldestActive = 946'080'000;  // 30 × 365 days
constexpr std::int64_t kNewestActive = 86'400;
constexpr std::int64_t kSecondsPerDay = 86'400;
// 180 days less a second: an age beyond it is an unused profile.
constexpr std::int64_t kRecentSeconds = 15'551'999;
// The age shown when no usable time is known; the verdict then stays at its default, Remove.
constexpr std::int64_t kUnknownAgeDays = 180;

constexpr std::string_view kKeptReason = "System / guest profile \u2014 kept.";

// A member of a record object as the strict reader sees it: absent, present, or given twice
// (which spoils the whole document).
std::expected<const json::Value*, std::string> member(const json::Value& object,
                                                      std::string_view key) {
    // A `profile` or entry that is not an object reads as an absent member rather than an error.
    if (!object.is_object()) return nullptr;
    return json::record_member(object, key);
}

// An empty string counts as absent, so it never becomes an empty account name in brackets.
std::optional<std::string> non_empty_string(const json::Value* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    std::string text = value->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

// `active_time` in Unix seconds, when it is a whole number of seconds since 1601 that lands in
// the plausible window around `now`. The type and range are checked before any conversion.
std::optional<std::int64_t> last_active_time(const json::Value* value, std::int64_t now) {
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    auto seconds = json::whole_number<std::int64_t>(json::raw_number(*value));
    // Zero or a negative count is refused. For example, 13,300,000,000 becomes 13,300,000,000 −
    // 11,644,473,600 = 1,655,526,400 Unix seconds, which is then checked against the window.
    if (!seconds || *seconds < 1) return std::nullopt;
    const std::int64_t unix_seconds = *seconds - kWindowsEpochOffset;
    if (unix_seconds < now - kOldestActive || unix_seconds > now + kNewestActive)
        return std::nullopt;
    return unix_seconds;
}

std::expected<std::map<std::string, ChromiumProfileInfo>, std::string> read_local_state(
    std::string_view text, std::int64_t now) {
    auto document = json::parse(text);
    if (!document) return std::unexpected(document.error());
    auto profile = member(*document, "profile");
    if (!profile) return std::unexpected(profile.error());
    // A document with no `profile` member is valid and simply names no profiles.
    if (*profile == nullptr) return {};
    auto info_cache = member(**profile, "info_cache");
    if (!info_cache) return std::unexpected(info_cache.error());
    if (*info_cache == nullptr || !(*info_cache)->is_object()) return {};

    std::map<std::string, ChromiumProfileInfo> found;
    for (const auto& [folder, info] : (*info_cache)->items()) {
        auto name = member(info, "name");
        auto gaia_name = member(info, "gaia_name");
        auto user_name = member(info, "user_name");
        auto active_time = member(info, "active_time");
        // A key given twice inside any one entry fails the whole document, not only that entry.
        for (const auto* read : {&name, &gaia_name, &user_name, &active_time})
            if (!*read) return std::unexpected(read->error());

        // A missing or non-string `name` falls back to the folder name itself.
        const std::string base = *name != nullptr && (*name)->is_string()
                                     ? (*name)->get<std::string>()
                                     : std::string(folder);
        std::string display_name = base;
        auto account = non_empty_string(*gaia_name);
        // `gaia_name` is preferred; when it is absent, empty or equal to the base name,
        // `user_name` is tried. For example, name "Person 1", gaia_name "Person 1" and user_name
        // "work" give "Person 1 (work)".
        if (!account || *account == base) account = non_empty_string(*user_name);
        if (account && *account != base) display_name = base + " (" + *account + ")";
        ChromiumProfileInfo entry{std::move(display_name), last_active_time(*active_time, now)};
        // A folder key repeated in `info_cache` fails the whole read, so `chromium_profiles`
        // returns an empty map.
        if (!found.emplace(folder, std::move(entry)).second)
            return std::unexpected("duplicate field `" + std::string(folder) + "`");
    }
    return found;
}

bool is_system_or_guest(std::string_view folder_name) {
    // Only ASCII letters are lowered, so "Guest Profile" and "SYSTEM PROFILE" both match.
    std::string lowered(folder_name);
    std::ranges::transform(lowered, lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lowered == "guest" || lowered == "guest profile" || lowered == "system profile";
}

// The entry of one profile cache folder, deletable, judged by `judged`.
StoreEntry profile_entry(models::BrowserKind kind, const fs::path& folder, std::string name,
                         std::uint64_t size, LastUsedVerdict judged) {
    StoreEntry entry;
    entry.path = paths::path_text(folder.native());
    // The id is derived from the path text, so the same folder keeps the same id across runs.
    entry.id = stable_id(kind, entry.path);
    entry.name = std::move(name);
    entry.size_bytes = size;
    entry.last_modified = judged.time;
    entry.verdict = judged.verdict;
    entry.reason = std::move(judged.reason);
    // A folder whose path has no exact text form is still listed but is neither deletable nor
    // expandable.
    entry.path_exact = paths::text_is_exact(folder.native());
    entry.is_deletable = entry.path_exact;
    entry.has_children = entry.path_exact;
    return entry;
}

// The modification time by the scanners' rule, none when it cannot be read.
std::optional<std::int64_t> modified_time(const fs::path& path) {
    auto mtime = util::file_mtime_unix(path);
    if (!mtime) return std::nullopt;
    return *mtime;
}

// Whether `path`, with every link resolved, still lies inside `cache_dir` (resolved too), or is
// the folder itself when `itself_ok`.
bool resolves_inside(const fs::path& path, const fs::path& cache_dir, bool itself_ok = true) {
    // Both sides are resolved, so links in the cache folder's own path do not make its children
    // look outside. If either side cannot be resolved, the answer is false and the folder is
    // skipped.
    auto resolved = platform::real_path(path);
    auto base = platform::real_path(cache_dir);
    if (!resolved || !base || !paths::is_within(resolved->native(), base->native())) return false;
    // With `itself_ok` false, a child that resolves to the cache folder itself, such as a link
    // back to it, is refused as well.
    return itself_ok || paths::components(resolved->native()) != paths::components(base->native());
}

std::vector<StoreEntry> chromium_entries(const BrowserSpec& spec, std::int64_t now) {
    std::map<std::string, ChromiumProfileInfo> names;
    // A missing or unreadable `Local State` leaves `names` empty; every folder is then shown under
    // its own name and judged by its modification time.
    if (spec.profile_root) {
        if (auto text = platform::read_file(*spec.profile_root / "Local State"))
            names = chromium_profiles(*text, now);
    }
    std::vector<StoreEntry> entries;
    auto children = platform::list_children(spec.cache_dir);
    // A cache folder that cannot be listed gives no entries.
    if (!children) return entries;
    for (const platform::DirChild& child : *children) {
        if (!child.is_directory) continue;
        // A profile folder that is a link to a folder elsewhere (Documents, say) is no profile:
        // its size and its deletion would be that folder's.
        if (!resolves_inside(child.path, spec.cache_dir, false)) continue;
        const std::string folder_name = paths::name_text(child.path.native());
        const bool kept = is_system_or_guest(folder_name);
        const std::uint64_t size = util::dir_size_cached(child.path).bytes;
        // Empty folders are dropped, but a guest or system profile is kept even at size 0 so that
        // it shows up as kept.
        if (size == 0 && !kept) continue;
        auto info = names.find(folder_name);
        const bool named = info != names.end();
        // The time from `Local State` wins over the folder's modification time when both exist.
        auto judged = verdict_for_last_used(named ? info->second.last_active : std::nullopt,
                                            modified_time(child.path), now);
        StoreEntry entry =
            profile_entry(spec.kind, child.path, named ? info->second.display_name : folder_name,
                          size, std::move(judged));
        // The usual judgement is overridden after the fact, so the entry still shows its size and
        // date but can never be offered for deletion.
        if (kept) {
            entry.verdict = Verdict::Keep;
            entry.reason = kKeptReason;
            entry.is_deletable = false;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<StoreEntry> firefox_entries(const BrowserSpec& spec, std::int64_t now) {
    std::vector<StoreEntry> entries;
    if (!spec.profile_root) return entries;
    auto text = platform::read_file(*spec.profile_root / "profiles.ini");
    if (!text) return entries;
    for (const FirefoxProfile& profile : firefox_profiles(*text, *spec.profile_root)) {
        // A profile folder outside the profile root is mapped by its last component only; a path
        // with "." or ".." is skipped.
        auto relative = relative_part(profile.folder, *spec.profile_root);
        if (!relative) continue;
        const fs::path cache_folder =
            relative->empty() ? spec.cache_dir : spec.cache_dir / *relative;
        fs::path measured = cache_folder / "cache2";
        // The `cache2` subfolder is measured when it exists, else the whole profile cache folder.
        if (!dev_stores::inventory::is_directory(measured)) measured = cache_folder;
        if (!dev_stores::inventory::is_directory(measured)) continue;
        // The check runs on the folder actually measured; the cache folder itself is allowed, for
        // a profile that maps onto it.
        if (!resolves_inside(measured, spec.cache_dir)) continue;
        const std::uint64_t size = util::dir_size_cached(measured).bytes;
        if (size == 0) continue;
        // `profiles.ini` text is not checked for UTF-8, so the name is converted lossily. An empty
        // name falls back to the folder name, or "Profile" when there is none.
        std::string name = !profile.name.empty() ? text::lossy_utf8(profile.name)
                                                 : paths::name_or(measured.native(), "Profile");
        entries.push_back(
            profile_entry(spec.kind, measured, std::move(name), size,
                          verdict_for_last_used(std::nullopt, modified_time(measured), now)));
    }
    return entries;
}

models::StoreEntriesResult capped(std::vector<StoreEntry> entries) {
    // The sort is stable, so equal sizes keep their listing order.
    std::ranges::stable_sort(entries, std::ranges::greater{}, &StoreEntry::size_bytes);
    models::StoreEntriesResult result;
    // With 85 entries, the 80 largest are kept, `truncated` is set, and `hidden_remove` counts the
    // Remove verdicts among the 5 dropped.
    if (entries.size() > kMaxProfiles) {
        result.truncated = true;
        result.hidden_remove = static_cast<std::uint64_t>(
            std::count_if(entries.begin() + kMaxProfiles, entries.end(),
                          [](const StoreEntry& e) { return e.verdict == Verdict::Remove; }));
        entries.resize(kMaxProfiles);
    }
    result.entries = std::move(entries);
    return result;
}

// The components of a path as written, "." kept (unlike `paths::components`) so that it can be
// refused; empty ones (repeated or trailing separators) dropped. The root is always "/": a path
// may start with "//", which the library keeps as a component of its own.
std::vector<std::string> written_components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const fs::path& part : path) {
        if (part.empty()) continue;
        // A part made only of separators, such as a leading "//", is counted as the single root
        // "/".
        if (part.native().find_first_not_of('/') == std::string::npos)
            parts.emplace_back("/");
        else
            parts.push_back(part.native());
    }
    return parts;
}

}  // namespace

std::vector<FirefoxProfile> firefox_profiles(std::string_view text,
                                             const std::filesystem::path& profile_root) {
    std::vector<FirefoxProfile> found;
    bool in_profile = false;
    std::string name;
    std::string path;
    bool relative = true;
    // An entry is added only inside a "[Profile…]" section that gave a non-empty `Path`. This runs
    // at each header and once after the loop, so the last section is counted too.
    auto close_section = [&] {
        if (in_profile && !path.empty())
            found.push_back({name, relative ? profile_root / path : fs::path(path)});
        in_profile = false;
    };
    // The `<=` lets a final line without a newline be read; text ending in "\n" yields one extra
    // empty line, which matches nothing.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = text::trim_white_space(line);
        if (line.starts_with('[') && line.ends_with(']')) {
            close_section();
            // Any header starting with "[Profile" opens a profile section; other sections are
            // skipped line by line.
            in_profile = line.starts_with("[Profile");
            name.clear();
            path.clear();
            relative = true;
            continue;
        }
        if (!in_profile) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = text::trim_white_space(line.substr(0, equals));
        const std::string_view value = text::trim_white_space(line.substr(equals + 1));
        if (key == "Name") {
            name = value;
        } else if (key == "Path") {
            path = value;
        } else if (key == "IsRelative") {
            // Only "1" means relative; any other value makes `Path` absolute. Without the key,
            // `Path` stays relative. A key repeated within a section keeps its last value.
            relative = value == "1";
        }
    }
    close_section();
    return found;
}

std::optional<fs::path> relative_part(const std::filesystem::path& folder,
                                      const std::filesystem::path& profile_root) {
    const auto parts = written_components(folder);
    const auto root = written_components(profile_root);
    std::vector<std::string> relative;
    // For folder "/r/Profiles/x" and root "/r" this gives "Profiles/x". For "/other/y" it gives
    // "y". A folder of only "/" or nothing gives none.
    if (parts.size() >= root.size() && std::equal(root.begin(), root.end(), parts.begin())) {
        relative.assign(parts.begin() + static_cast<std::ptrdiff_t>(root.size()), parts.end());
    } else if (!parts.empty() && parts.back() != "/") {
        relative.push_back(parts.back());
    } else {
        return std::nullopt;
    }
    fs::path joined;
    for (const std::string& part : relative) {
        if (part == "." || part == "..") return std::nullopt;
        joined /= part;
    }
    return joined;
}

std::map<std::string, ChromiumProfileInfo> chromium_profiles(std::string_view local_state,
                                                             std::int64_t now) {
    auto found = read_local_state(local_state, now);
    // Every read error, a duplicate key included, yields the empty map, the same as a file naming
    // no profiles.
    if (!found) return {};
    return std::move(*found);
}

models::StoreEntriesResult list_profiles(const BrowserSpec& spec) {
    const std::int64_t now = platform::now_unix_seconds();
    switch (spec.kind) {
        case models::BrowserKind::Safari:
            // Safari's profiles are not listed, so it has no entries.
            return {};
        case models::BrowserKind::Firefox:
            return capped(firefox_entries(spec, now));
        default:
            return capped(chromium_entries(spec, now));
    }
}

LastUsedVerdict verdict_for_last_used(std::optional<std::int64_t> last_active,
                                      std::optional<std::int64_t> modified, std::int64_t now) {
    LastUsedVerdict judged;
    // The last-active time wins even when the modification time is later.
    judged.time = last_active ? *last_active : modified.value_or(0);
    std::int64_t age_days = kUnknownAgeDays;
    // A time of 0 or less keeps the default verdict, Remove, with 180 days.
    if (judged.time > 0) {
        const std::int64_t elapsed = now - judged.time;
        age_days = std::max<std::int64_t>(elapsed / kSecondsPerDay, 0);
        // An elapsed time of 15,551,999 s gives Review with 179 days; 15,552,000 s gives Remove
        // with 180. A future time gives Review with 0 days.
        judged.verdict = elapsed > kRecentSeconds ? Verdict::Remove : Verdict::Review;
    }
    const std::string age = std::to_string(age_days);
    judged.reason = judged.verdict == Verdict::Remove
                        ? "Unused profile \u00b7 last used about " + age + " days ago"
                        : "Recently used \u00b7 " + age + " days ago";
    return judged;
}

LastUsedVerdict verdict_for_last_used(std::optional<std::int64_t> last_active,
                                      std::optional<std::int64_t> modified) {
    return verdict_for_last_used(last_active, modified, platform::now_unix_seconds());
}

std::string stable_id(models::BrowserKind kind, std::string_view path_text) {
    std::string input = "browser:";
    input += models::name(kind);
    input += ':';
    input += path_text;
    // The hash is taken over the kind's name and the path text, so ids of different browsers
    // sharing a path still differ.
    return dev_stores::ids::sha256_hex(input);
}

}  // namespace brindle::scanner::browser::profiles
