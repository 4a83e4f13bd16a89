/*
 * Finds the Cargo registry under home, inventories its download cache and unpacked crate folders,
 * and renames the crate entries before the shared sort.
 */
#include "dev_stores/stores/cargo.hpp"

#include "dev_stores/inventory.hpp"

namespace brindle::dev_stores::stores::cargo {

namespace fs = std::filesystem;

models::StoreKind CargoStore::kind() const { return models::StoreKind::Cargo; }

std::vector<StoreRoot> CargoStore::detect(const fs::path& home) const {
    fs::path path = home / ".cargo/registry";
    if (!inventory::exists(path)) return {};
    return {{std::move(path), "Cargo registry", "Rust crates cache; safe to trim (re-download).",
             models::StoreKind::Cargo}};
}

InventoryResult CargoStore::inventory(const StoreRoot& root) const {
    std::vector<models::StoreEntry> entries;
    const fs::path cache = root.path / "cache";
    // Kept whatever its size: it is the cache itself.
    if (inventory::is_directory(cache))
        entries.push_back(inventory::build_entry(kind(), "Crate download cache", cache));
    const fs::path src = root.path / "src";
    if (inventory::is_directory(src)) {
        // One folder per registry (index host and hash), one crate version inside each.
        for (const fs::path& registry : inventory::child_dirs(src)) {
            // Entries from every registry are appended in turn, so crates from several registries
            // sit in one flat list.
            for (auto& entry : inventory::sized_subdir_entries(kind(), registry))
                entries.push_back(std::move(entry));
        }
    }
    // Only when neither `cache` nor any `src` registry gave an entry are the root's own subfolders
    // listed instead.
    if (entries.empty()) entries = inventory::sized_subdir_entries(kind(), root.path);
    return entries;
}

std::vector<models::StoreEntry> CargoStore::recommend(
    std::span<const models::StoreEntry> entries) const {
    std::vector<models::StoreEntry> shown(entries.begin(), entries.end());
    for (models::StoreEntry& entry : shown) {
        // Any entry whose path ends in "/cache", the download cache or a fallback subfolder of
        // that name, keeps its name and reason.
        if (entry.path.ends_with("/cache")) continue;
        // For example, "serde-1.0.0" becomes "Crate serde-1.0.0", and its verdict stays as it was.
        entry.name = "Crate " + entry.name;
        entry.reason = "Unpacked crate sources; cargo re-downloads if needed.";
    }
    sort_recommended(shown);
    return shown;
}

}  // namespace brindle::dev_stores::stores::cargo
