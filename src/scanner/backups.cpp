#include "scanner/backups.hpp"

#include <algorithm>
#include <optional>

#include "models/item_id.hpp"
#include "paths/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "plist/plist.hpp"
#include "scanner/util.hpp"

namespace brindle::scanner::backups {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBackupRoot = "Library/Application Support/MobileSync/Backup";

struct Backup {
    fs::path folder;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
};

}  // namespace

BackupDetails backup_details(const plist::Dictionary& info) {
    BackupDetails details;
    // A "Device Name" of another kind names nothing, and the identifier is not consulted then.
    const plist::Value device = info.at("Device Name");
    details.device_name = device.present() ? device.string() : info.string_at("Target Identifier");
    details.version = info.string_at("Product Version");
    return details;
}

CategoryResult scan_mobile_backups(const fs::path& home, std::span<const std::string> exclude_paths,
                                   ScopeList scope) {
    std::vector<models::ScanItem> items;
    const fs::path root = home / kBackupRoot;
    if (!platform::file_stat(root, true)) return items;
    if (scope && !util::path_touches_any(root, *scope)) return items;
    auto children = platform::list_directory(root);
    if (!children) return std::unexpected("MobileSync: " + children.error());

    const util::ExcludeList excludes(exclude_paths, home);
    const util::NeverTouchTest never_touch(home);
    std::vector<Backup> backups;
    for (const platform::DirChild& child : *children) {
        if (!child.is_directory) continue;
        if (never_touch.matches(child.path.native()) || excludes.contains(child.path)) continue;
        if (scope && !util::path_touches_any(child.path, *scope)) continue;
        backups.push_back(Backup{child.path, util::file_mtime_unix(child.path).value_or(0),
                                 util::dir_size_cached(child.path).bytes});
    }
    std::ranges::stable_sort(backups, {}, &Backup::mtime);

    for (const Backup& backup : backups) {
        auto info = plist::Dictionary::read(backup.folder / "Info.plist");
        BackupDetails details = info ? backup_details(*info) : BackupDetails{};
        models::ScanItem item;
        item.id = models::new_item_id();
        item.category = models::Category::Backups;
        item.name = details.device_name ? std::move(*details.device_name)
                                        : paths::name_or(backup.folder.native(), "backup");
        item.path = paths::path_text(backup.folder.native());
        item.size_bytes = backup.size;
        item.last_modified = backup.mtime;
        item.verdict = models::Verdict::Review;
        item.description = "iOS device backup";
        if (details.version) item.description += " (iOS " + *details.version + ")";
        item.related_app = "Finder / iTunes";
        item.is_deletable = paths::text_is_exact(backup.folder.native());
        item.has_children = false;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace brindle::scanner::backups
