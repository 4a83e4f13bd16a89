#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.hpp"
#include "models/scan.hpp"
#include "models/stores.hpp"
#include "scanner/scope.hpp"

namespace brindle::scanner::browser {

// One supported browser: where its caches and its profiles live under a home directory.
struct BrowserSpec {
    std::filesystem::path cache_dir;
    // None for Safari, whose profiles are not listed.
    std::optional<std::filesystem::path> profile_root;
    std::string display_name;
    models::BrowserKind kind = models::BrowserKind::Chrome;

    bool operator==(const BrowserSpec&) const = default;
};

// The nine supported browsers for `home`, always in `BrowserKind` order.
std::vector<BrowserSpec> browser_specs(const std::filesystem::path& home);

// The Browser category: one Remove item per browser cache folder that holds anything, then one
// per further cache folder that older builds leave behind, each list in its fixed order. A
// folder is skipped when the scanners never touch it, when its own path is excluded, or when a
// scope is given and it touches none of the scope's paths. Never fails: a missing or unreadable
// folder measures 0 and gives no item. Runs on the caller's thread.
std::vector<models::ScanItem> scan_browser_cache(const std::filesystem::path& home,
                                                 std::span<const std::string> exclude_paths,
                                                 ScopeList scope);

// The profiles of the browser whose cache folder is `path` (compared component by component, so
// a trailing "/" still matches): `profiles::list_profiles` of its spec. Any other path, a
// further cache folder included, gives the empty result. Never fails.
models::StoreEntriesResult list_browser_profiles(const std::filesystem::path& home,
                                                 std::string_view path);

}  // namespace brindle::scanner::browser
