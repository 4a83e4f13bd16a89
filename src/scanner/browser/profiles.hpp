#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.hpp"
#include "models/stores.hpp"
#include "scanner/browser.hpp"

namespace brindle::scanner::browser::profiles {

// The most entries a profile listing returns; the rest are counted in `hidden_remove`.
inline constexpr std::size_t kMaxProfiles = 80;

// What a Chromium-family browser's `Local State` says of one profile.
struct ChromiumProfileInfo {
    std::string display_name;
    // Time of last use in Unix seconds, when the file gives a plausible one.
    std::optional<std::int64_t> last_active;

    bool operator==(const ChromiumProfileInfo&) const = default;
};

// The profiles named in the text of a `Local State` file, keyed by folder name: the name with
// its account name in brackets when there is one, and `active_time` (whole seconds since 1601,
// as a JSON integer of at least 1) in Unix seconds when it lies between 30 × 365 days before
// `now` and one day after it, both included. Read by the strict JSON rules: malformed text, a
// key given twice, or `profile` → `info_cache` missing or not an object gives an empty map.
std::map<std::string, ChromiumProfileInfo> chromium_profiles(std::string_view local_state,
                                                             std::int64_t now);

// A profile named in Firefox's `profiles.ini`.
struct FirefoxProfile {
    std::string name;
    // The profile root joined with the `Path` value, or the value alone when not relative.
    std::filesystem::path folder;

    bool operator==(const FirefoxProfile&) const = default;
};

// The profiles of a `profiles.ini` text that name a path, in file order.
std::vector<FirefoxProfile> firefox_profiles(std::string_view text,
                                             const std::filesystem::path& profile_root);

// Where a profile's cache lives below the browser's cache folder: its folder relative to the
// profile root, else its last component. None when that climbs out ("..") or names the same
// folder twice ("."): `profiles.ini` is another program's file, and what it names is offered
// for removal.
std::optional<std::filesystem::path> relative_part(const std::filesystem::path& folder,
                                                   const std::filesystem::path& profile_root);

// The profiles of `spec`'s browser, each with its own cache folder's size, a verdict and a
// reason, largest first (listing order among equal sizes), at most `kMaxProfiles` of them.
// Chromium-family profiles come from the cache folder's subfolders named through `Local State`;
// Firefox's from `profiles.ini`, keeping only profiles whose cache folder lies inside the
// browser's cache folder; Safari has none. Never fails: what cannot be read gives nothing.
models::StoreEntriesResult list_profiles(const BrowserSpec& spec);

// The judgement of a profile by its time of last use.
struct LastUsedVerdict {
    // The last-active time when given, else the modification time, else 0.
    std::int64_t time = 0;
    models::Verdict verdict = models::Verdict::Remove;
    std::string reason;

    bool operator==(const LastUsedVerdict&) const = default;
};

// Remove ("Unused profile · last used about N days ago") when the time used is 0 or less (N is
// 180) or lies 180 days or more before `now`; else Review ("Recently used · N days ago"). N is
// the whole days elapsed, 0 for a time in the future.
LastUsedVerdict verdict_for_last_used(std::optional<std::int64_t> last_active,
                                      std::optional<std::int64_t> modified, std::int64_t now);

// The same against the current time.
LastUsedVerdict verdict_for_last_used(std::optional<std::int64_t> last_active,
                                      std::optional<std::int64_t> modified);

// A profile's identifier: the SHA-256 of "browser:", the kind's lower-case name, ":" and
// `path_text`, as 64 lower-case hexadecimal digits. The same on every run.
std::string stable_id(models::BrowserKind kind, std::string_view path_text);

}  // namespace brindle::scanner::browser::profiles
