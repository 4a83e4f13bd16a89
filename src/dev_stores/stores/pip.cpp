/*
 * Finds pip's cache folders under home and breaks each into its HTTP cache and its wheels. The
 * wheels collapse into one entry when there are many of them. A root that has neither folder falls
 * back to its subfolders, and maintenance reads the shared command table for pip.
 */
#include "dev_stores/stores/pip.hpp"

#include <cstddef>

#include "dev_stores/inventory.hpp"
#include "dev_stores/maintenance.hpp"

namespace brindle::dev_stores::stores::pip {

namespace fs = std::filesystem;

namespace {

// More non-empty wheels than this are shown as one entry for the whole folder.
constexpr std::size_t kMaxSingleWheels = 20;

}  // namespace

models::StoreKind PipStore::kind() const { return models::StoreKind::Pip; }

std::vector<StoreRoot> PipStore::detect(const fs::path& home) const {
    std::vector<StoreRoot> roots;
    for (const char* folder : {"Library/Caches/pip", ".cache/pip"}) {
        fs::path path = home / folder;
        if (!inventory::exists(path)) continue;
        roots.push_back(
            {std::move(path), "pip", "pip HTTP and wheel caches.", models::StoreKind::Pip});
    }
    return roots;
}

InventoryResult PipStore::inventory(const StoreRoot& root) const {
    std::vector<models::StoreEntry> entries;
    const fs::path http = root.path / "http";
    // Kept whatever its size: it is the cache itself.
    if (inventory::is_directory(http))
        entries.push_back(inventory::build_entry(kind(), "pip HTTP cache", http));
    const fs::path wheels = root.path / "wheels";
    if (inventory::is_directory(wheels)) {
        // The children are built first because their count decides the layout. With 20 children
        // each one is listed on its own; with 21 they become a single "pip wheels" entry measured
        // over the whole folder.
        std::vector<models::StoreEntry> children = inventory::children_as_entries(kind(), wheels);
        if (children.size() > kMaxSingleWheels) {
            entries.push_back(inventory::build_entry(kind(), "pip wheels", wheels));
        } else {
            for (models::StoreEntry& child : children) {
                // The prefix tells single wheels apart from the other entries of the root: a child
                // named "x" is shown as "wheel x".
                child.name = "wheel " + child.name;
                entries.push_back(std::move(child));
            }
        }
    }
    // The fallback runs only when neither `http` nor `wheels` produced an entry.
    if (entries.empty()) entries = inventory::sized_subdir_entries(kind(), root.path);
    return entries;
}

std::vector<models::MaintenanceCommand> PipStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Pip);
}

}  // namespace brindle::dev_stores::stores::pip
