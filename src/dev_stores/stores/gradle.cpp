/*
 * Reports `.gradle/caches` under home as a single store root when it exists, and lists that root's
 * subfolders with their sizes through the shared inventory helper.
 */
#include "dev_stores/stores/gradle.hpp"

#include "dev_stores/inventory.hpp"

namespace brindle::dev_stores::stores::gradle {

namespace fs = std::filesystem;

models::StoreKind GradleStore::kind() const { return models::StoreKind::Gradle; }

std::vector<StoreRoot> GradleStore::detect(const fs::path& home) const {
    fs::path path = home / ".gradle/caches";
    // A missing folder gives an empty list of roots, not an error.
    if (!inventory::exists(path)) return {};
    return {{std::move(path), "Gradle caches", "Gradle build caches; safe to clear (re-download).",
             models::StoreKind::Gradle}};
}

InventoryResult GradleStore::inventory(const StoreRoot& root) const {
    return inventory::sized_subdir_entries(kind(), root.path);
}

}  // namespace brindle::dev_stores::stores::gradle
