#pragma once

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/scan.hpp"
#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner::app_support {

// How a Library root is judged: every direct child, or only ".plist" files named after a key.
enum class Mode : std::uint8_t { FolderEntries, PreferenceFiles };

// The bundle identifiers of the installed applications, compared exactly as stored.
using InstalledIds = std::set<std::string, std::less<>>;

// The `CFBundleIdentifier` strings of the ".app" entries directly in the folders, read from each
// bundle's `Contents/Info.plist` (XML or binary); unreadable folders and bundles add nothing.
InstalledIds installed_ids(std::span<const std::filesystem::path> application_folders);

// Whether the key belongs to the system ("com.apple." or "com.microsoft." prefixes, "Apple",
// "macOS") or to an installed identifier I: equal to I, a prefix of I before a ".", I followed
// by "." and more, or I's last "."-separated part. Case-sensitive throughout.
bool key_matches_installed(std::string_view key, const InstalledIds& installed);

// Appends the items of one Library root to `items`, children in listing order: unowned entries
// (or unowned ".plist" files in preference mode) and Google's live data where an installed
// application is Google's. Children that are never-touch, excluded or outside the scope are
// passed over; so is a root that cannot be listed. In "Group Containers" the "group." or team
// identifier prefix of a name is set aside before the owner is looked for.
void scan_dir_children(const std::filesystem::path& root, const std::filesystem::path& home,
                       const InstalledIds& installed, std::span<const std::string> exclude_paths,
                       Mode mode, ScopeList scope, std::vector<models::ScanItem>& items);

// The AppSupport scan over the eight Library roots in their fixed order. Never fails.
CategoryResult scan_app_support(const std::filesystem::path& home,
                                std::span<const std::string> exclude_paths, ScopeList scope);

// The same with the application folders given (tests stand in for "/Applications").
CategoryResult scan_app_support(const std::filesystem::path& home,
                                std::span<const std::string> exclude_paths, ScopeList scope,
                                std::span<const std::filesystem::path> application_folders);

}  // namespace brindle::scanner::app_support
