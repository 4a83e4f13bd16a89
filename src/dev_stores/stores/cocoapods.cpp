/*
 * Finds the CocoaPods spec repositories and the downloaded pod cache under a home folder and
 * reports each one that exists as a store root. Inventory measures each root's subfolders through
 * the shared inventory helper, and maintenance reads the shared command table for the CocoaPods
 * kind.
 */
#include "dev_stores/stores/cocoapods.hpp"

#include "dev_stores/inventory.hpp"
#include "dev_stores/maintenance.hpp"

namespace brindle::dev_stores::stores::cocoapods {

namespace fs = std::filesystem;

namespace {

// One fixed folder under home, with the label and description that its root gets when the folder
// is found.
struct Candidate {
    const char* folder;
    const char* label;
    const char* description;
};

// The order of this table is the order in which the roots are reported.
constexpr Candidate kCandidates[] = {
    {".cocoapods/repos", "CocoaPods specs", "CocoaPods spec repos; can be re-downloaded."},
    {"Library/Caches/CocoaPods", "CocoaPods cache",
     "CocoaPods downloaded pod cache; safe to clear (re-download)."},
};

}  // namespace

models::StoreKind CocoapodsStore::kind() const { return models::StoreKind::Cocoapods; }

std::vector<StoreRoot> CocoapodsStore::detect(const fs::path& home) const {
    std::vector<StoreRoot> roots;
    for (const Candidate& candidate : kCandidates) {
        fs::path path = home / candidate.folder;
        if (!inventory::exists(path)) continue;
        roots.push_back({std::move(path), candidate.label, candidate.description,
                         models::StoreKind::Cocoapods});
    }
    return roots;
}

InventoryResult CocoapodsStore::inventory(const StoreRoot& root) const {
    return inventory::sized_subdir_entries(kind(), root.path);
}

std::vector<models::MaintenanceCommand> CocoapodsStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Cocoapods);
}

}  // namespace brindle::dev_stores::stores::cocoapods
