#include "scanner/browser.hpp"

#include "models/item_id.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "scanner/browser/profiles.hpp"
#include "scanner/util.hpp"

namespace brindle::scanner::browser {

namespace {

namespace fs = std::filesystem;
using models::BrowserKind;

struct SpecRow {
    BrowserKind kind;
    std::string_view display_name;
    std::string_view cache_dir;
    std::string_view profile_root;  // empty for none
};

constexpr SpecRow kSpecs[] = {
    {BrowserKind::Chrome, "Chrome", "Library/Caches/Google/Chrome",
     "Library/Application Support/Google/Chrome"},
    {BrowserKind::Edge, "Microsoft Edge", "Library/Caches/Microsoft Edge",
     "Library/Application Support/Microsoft Edge"},
    {BrowserKind::Brave, "Brave", "Library/Caches/BraveSoftware/Brave-Browser",
     "Library/Application Support/BraveSoftware/Brave-Browser"},
    {BrowserKind::Arc, "Arc", "Library/Caches/company.thebrowser.Browser",
     "Library/Application Support/Arc/User Data"},
    {BrowserKind::Vivaldi, "Vivaldi", "Library/Caches/Vivaldi",
     "Library/Application Support/Vivaldi"},
    {BrowserKind::Chromium, "Chromium", "Library/Caches/Chromium",
     "Library/Application Support/Chromium"},
    {BrowserKind::Opera, "Opera", "Library/Caches/com.operasoftware.Opera",
     "Library/Application Support/com.operasoftware.Opera"},
    {BrowserKind::Firefox, "Firefox", "Library/Caches/Firefox",
     "Library/Application Support/Firefox"},
    {BrowserKind::Safari, "Safari", "Library/Caches/com.apple.Safari", ""},
};

struct FurtherFolder {
    std::string_view label;
    std::string_view folder;
};

// Cache folders that older or special builds of the browsers leave behind.
constexpr FurtherFolder kFurtherFolders[] = {
    {"Chrome (headless)", "Library/Caches/Google/Chrome-headless"},
    {"Chrome (legacy)", "Library/Caches/com.google.Chrome"},
    {"Safari (LocalStorage)", "Library/Safari/LocalStorage"},
    {"Safari (container)", "Library/Containers/com.apple.Safari/Data/Library/Caches"},
    {"Microsoft Edge (legacy)", "Library/Caches/com.microsoft.edgemac"},
    {"Brave (legacy)", "Library/Caches/com.brave.Browser"},
    {"Arc (legacy)", "Library/Caches/Arc"},
    {"Firefox (legacy)", "Library/Caches/org.mozilla.firefox"},
};

constexpr std::string_view kSafariDescription = "Safari cache. Rebuilds on next use.";
constexpr std::string_view kBrowserDescription =
    "Browser cache by profile. Cache rebuilds on next use; bookmarks and sign-in are untouched.";
constexpr std::string_view kFurtherDescription = "Browser cache; will be rebuilt on next use.";

// The item of one cache folder, or none when the folder is skipped or holds nothing.
std::optional<models::ScanItem> folder_item(const fs::path& home, const fs::path& folder,
                                            std::span<const std::string> exclude_paths,
                                            ScopeList scope) {
    if (util::is_never_touch_scan_path(home, folder)) return std::nullopt;
    if (util::is_excluded(folder, exclude_paths, home)) return std::nullopt;
    if (scope && !util::path_touches_any(folder, *scope)) return std::nullopt;
    const std::uint64_t size = util::dir_size_cached(folder).bytes;
    if (size == 0) return std::nullopt;
    auto mtime = util::file_mtime_unix(folder);

    models::ScanItem item;
    item.id = models::new_item_id();
    item.category = models::Category::Browser;
    item.path = paths::path_text(folder.native());
    item.size_bytes = size;
    if (mtime) {
        item.last_modified = *mtime;
        item.last_accessed = *mtime;
    }
    item.verdict = models::Verdict::Remove;
    item.is_deletable = paths::text_is_exact(folder.native());
    return item;
}

}  // namespace

std::vector<BrowserSpec> browser_specs(const fs::path& home) {
    std::vector<BrowserSpec> specs;
    specs.reserve(std::size(kSpecs));
    for (const SpecRow& row : kSpecs) {
        BrowserSpec spec;
        spec.cache_dir = home / row.cache_dir;
        if (!row.profile_root.empty()) spec.profile_root = home / row.profile_root;
        spec.display_name = row.display_name;
        spec.kind = row.kind;
        specs.push_back(std::move(spec));
    }
    return specs;
}

std::vector<models::ScanItem> scan_browser_cache(const fs::path& home,
                                                 std::span<const std::string> exclude_paths,
                                                 ScopeList scope) {
    std::vector<models::ScanItem> items;
    for (const BrowserSpec& spec : browser_specs(home)) {
        auto item = folder_item(home, spec.cache_dir, exclude_paths, scope);
        if (!item) continue;
        const bool safari = spec.kind == BrowserKind::Safari;
        item->name = spec.display_name;
        item->description = safari ? kSafariDescription : kBrowserDescription;
        item->related_app = std::string(models::name(spec.kind));
        item->has_children = !safari && item->is_deletable;
        item->browser_kind = spec.kind;
        items.push_back(std::move(*item));
    }
    for (const FurtherFolder& further : kFurtherFolders) {
        auto item = folder_item(home, home / further.folder, exclude_paths, scope);
        if (!item) continue;
        item->name = further.label;
        item->description = kFurtherDescription;
        items.push_back(std::move(*item));
    }
    return items;
}

models::StoreEntriesResult list_browser_profiles(const fs::path& home, std::string_view path) {
    const auto requested = paths::components(path);
    for (const BrowserSpec& spec : browser_specs(home)) {
        if (paths::components(spec.cache_dir.native()) == requested)
            return profiles::list_profiles(spec);
    }
    return {};
}

}  // namespace brindle::scanner::browser
