#include "dev_stores/stores/yarn.hpp"

#include <string>
#include <string_view>

#include "dev_stores/inventory.hpp"
#include "dev_stores/maintenance.hpp"
#include "paths/components.hpp"

namespace brindle::dev_stores::stores::yarn {

namespace fs = std::filesystem;

namespace {

// The package part of a cache entry's path text: its last component, every trailing ".zip"
// removed, then its first two "-" pieces ("lodash-npm-4.17.21-abc.zip" is "lodash-npm").
std::string package_part(std::string_view path) {
    std::string_view name = paths::last_component(path).value_or(std::string_view{});
    while (name.ends_with(".zip")) name.remove_suffix(4);
    const auto first = name.find('-');
    if (first == std::string_view::npos) return std::string(name);
    const auto second = name.find('-', first + 1);
    return std::string(name.substr(0, second));
}

}  // namespace

models::StoreKind YarnStore::kind() const { return models::StoreKind::Yarn; }

std::vector<StoreRoot> YarnStore::detect(const fs::path& home) const {
    std::vector<StoreRoot> roots;
    for (const char* folder : {"Library/Caches/Yarn", ".yarn/berry/cache", ".yarn/cache"}) {
        fs::path path = home / folder;
        if (!inventory::exists(path)) continue;
        roots.push_back({std::move(path), "Yarn", "Yarn package cache (classic or Berry).",
                         models::StoreKind::Yarn});
    }
    return roots;
}

InventoryResult YarnStore::inventory(const StoreRoot& root) const {
    // Berry keeps one zip per package right in its cache folder.
    if (paths::last_component(root.path.native()) == "cache")
        return inventory::children_as_entries(kind(), root.path);
    // The classic cache holds one folder per cache layout version ("v6"), packages inside.
    std::vector<models::StoreEntry> entries;
    for (const fs::path& layout : inventory::child_dirs(root.path)) {
        for (auto& entry : inventory::children_as_entries(kind(), layout))
            entries.push_back(std::move(entry));
    }
    if (entries.empty()) entries = inventory::sized_subdir_entries(kind(), root.path);
    return entries;
}

std::vector<models::StoreEntry> YarnStore::recommend(
    std::span<const models::StoreEntry> entries) const {
    std::vector<models::StoreEntry> shown(entries.begin(), entries.end());
    for (models::StoreEntry& entry : shown) {
        entry.name = "Cached " + package_part(entry.path);
        entry.reason = "Yarn will re-fetch this package on the next install.";
    }
    sort_recommended(shown);
    return shown;
}

std::vector<models::MaintenanceCommand> YarnStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Yarn);
}

}  // namespace brindle::dev_stores::stores::yarn
