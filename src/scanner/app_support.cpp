#include "scanner/app_support.hpp"

#include <algorithm>

#include "models/item_id.hpp"
#include "paths/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "plist/plist.hpp"
#include "scanner/app_bundles.hpp"
#include "scanner/util.hpp"
#include "text/lower.hpp"

namespace brindle::scanner::app_support {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnowned =
    "Leftover Application Support data with no obvious installed owner.";
constexpr std::string_view kGoogle =
    "Live app data (profiles, sign-in, local files). Review before deleting.";
constexpr std::string_view kUnownedPreference = "Preference plist with no obvious installed owner.";

struct Root {
    std::string_view relative;
    Mode mode;
};

constexpr Root kRoots[] = {
    {"Library/Application Support", Mode::FolderEntries},
    {"Library/Caches", Mode::FolderEntries},
    {"Library/Containers", Mode::FolderEntries},
    {"Library/Group Containers", Mode::FolderEntries},
    {"Library/Logs", Mode::FolderEntries},
    {"Library/Saved Application State", Mode::FolderEntries},
    {"Library/Application Scripts", Mode::FolderEntries},
    {"Library/Preferences", Mode::PreferenceFiles},
};

bool google_installed(const InstalledIds& installed) {
    return std::ranges::any_of(installed, [](const std::string& id) {
        return id.starts_with("com.google.") || text::equal_ignoring_ascii_case(id, "com.google");
    });
}

// A group container is named after its group: "group." or a ten-character team identifier and a
// dot, then (usually) the owner's bundle identifier. The key without that prefix, or none.
std::optional<std::string_view> group_owner_key(std::string_view name) {
    if (name.starts_with("group.")) return name.substr(6);
    constexpr std::size_t kTeamId = 10;
    if (name.size() > kTeamId + 1 && name[kTeamId] == '.' &&
        std::all_of(name.begin(), name.begin() + kTeamId,
                    [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
        return name.substr(kTeamId + 1);
    return std::nullopt;
}

std::uint64_t entry_size(const fs::path& path) {
    auto stat = platform::file_stat(path, true);
    if (!stat) return 0;
    if (stat->type == platform::FileType::Directory) return util::dir_size_cached(path).bytes;
    return stat->size;
}

models::ScanItem make_item(const fs::path& path, std::string name, std::uint64_t size,
                           std::string_view description) {
    models::ScanItem item;
    item.id = models::new_item_id();
    item.category = models::Category::AppSupport;
    item.name = std::move(name);
    item.path = paths::path_text(path.native());
    item.size_bytes = size;
    if (auto mtime = util::file_mtime_unix(path)) item.last_modified = *mtime;
    item.verdict = models::Verdict::Review;
    item.description = std::string(description);
    item.is_deletable = paths::text_is_exact(path.native());
    item.has_children = false;
    return item;
}

}  // namespace

InstalledIds installed_ids(std::span<const fs::path> application_folders) {
    InstalledIds ids;
    for (const fs::path& folder : application_folders) {
        for (const fs::path& bundle : app_bundles::bundles_in(folder)) {
            auto info = plist::Dictionary::read(bundle / "Contents" / "Info.plist");
            if (!info) continue;
            if (auto id = info->string_at("CFBundleIdentifier")) ids.insert(std::move(*id));
        }
    }
    return ids;
}

bool key_matches_installed(std::string_view key, const InstalledIds& installed) {
    if (key.starts_with("com.apple.") || key.starts_with("com.microsoft.") || key == "Apple" ||
        key == "macOS")
        return true;
    for (const std::string& id_text : installed) {
        const std::string_view id = id_text;
        if (key == id) return true;
        if (id.size() > key.size() && id.starts_with(key) && id[key.size()] == '.') return true;
        if (key.size() > id.size() && key.starts_with(id) && key[id.size()] == '.') return true;
        const std::size_t dot = id.rfind('.');
        if ((dot == std::string_view::npos ? id : id.substr(dot + 1)) == key) return true;
    }
    return false;
}

void scan_dir_children(const fs::path& root, const fs::path& home, const InstalledIds& installed,
                       std::span<const std::string> exclude_paths, Mode mode, ScopeList scope,
                       std::vector<models::ScanItem>& items) {
    std::vector<fs::path> children;
    auto listed = platform::for_each_child(root, [&](const platform::WalkEntry& entry, bool,
                                                     auto&) { children.emplace_back(entry.path); });
    if (!listed) return;

    const util::ExcludeList excludes(exclude_paths, home);
    const util::NeverTouchTest never_touch(home);
    const std::string root_text = paths::path_text(root.native());
    const bool google_root =
        root_text.ends_with("Application Support") || root_text.ends_with("/Containers") ||
        root_text.ends_with("Group Containers") || root_text.ends_with("Application Scripts");
    const bool group_root = root_text.ends_with("/Group Containers");
    for (const fs::path& child : children) {
        if (never_touch.matches(child.native()) || excludes.contains(child)) continue;
        if (scope && !util::path_touches_any(child, *scope)) continue;
        std::string name = paths::name_or(child.native(), "");

        if (mode == Mode::PreferenceFiles) {
            if (child.extension() != ".plist") continue;
            std::string key = paths::name_or(child.stem().native(), "");
            if (key_matches_installed(key, installed)) continue;
            auto stat = platform::file_stat(child, true);
            items.push_back(
                make_item(child, std::move(key), stat ? stat->size : 0, kUnownedPreference));
            continue;
        }

        if (text::equal_ignoring_ascii_case(name, "google") && google_installed(installed)) {
            if (google_root) {
                models::ScanItem item = make_item(child, name, entry_size(child), kGoogle);
                item.related_app = std::move(name);
                items.push_back(std::move(item));
            }
            continue;
        }
        if (key_matches_installed(name, installed)) continue;
        if (group_root) {
            auto owner = group_owner_key(name);
            if (owner && key_matches_installed(*owner, installed)) continue;
        }
        items.push_back(make_item(child, std::move(name), entry_size(child), kUnowned));
    }
}

CategoryResult scan_app_support(const fs::path& home, std::span<const std::string> exclude_paths,
                                ScopeList scope) {
    const std::vector<fs::path> folders = app_bundles::application_folders(home);
    return scan_app_support(home, exclude_paths, scope, folders);
}

CategoryResult scan_app_support(const fs::path& home, std::span<const std::string> exclude_paths,
                                ScopeList scope, std::span<const fs::path> application_folders) {
    const InstalledIds installed = installed_ids(application_folders);
    std::vector<models::ScanItem> items;
    for (const Root& root : kRoots) {
        const fs::path path = home / root.relative;
        if (!platform::file_stat(path, true)) continue;
        if (scope && !util::path_touches_any(path, *scope)) continue;
        scan_dir_children(path, home, installed, exclude_paths, root.mode, scope, items);
    }
    return items;
}

}  // namespace brindle::scanner::app_support
