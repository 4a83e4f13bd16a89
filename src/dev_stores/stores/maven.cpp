/*
 * Reports the local Maven repository under home as a single store root when it exists, and lists
 * its subfolders with their sizes through the shared inventory helper.
 */
#include "dev_stores/stores/maven.hpp"

#include "dev_stores/inventory.hpp"

namespace brindle::dev_stores::stores::maven {

namespace fs = std::filesystem;

models::StoreKind MavenStore::kind() const { return models::StoreKind::Maven; }

std::vector<StoreRoot> MavenStore::detect(const fs::path& home) const {
    fs::path path = home / ".m2/repository";
    // A missing folder gives no roots, not an error.
    if (!inventory::exists(path)) return {};
    return {{std::move(path), "Maven repository",
             "Local Maven artifacts; safe to trim (re-download).", models::StoreKind::Maven}};
}

InventoryResult MavenStore::inventory(const StoreRoot& root) const {
    return inventory::sized_subdir_entries(kind(), root.path);
}

}  // namespace brindle::dev_stores::stores::maven
