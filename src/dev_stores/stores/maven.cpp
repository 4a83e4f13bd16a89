#include "dev_stores/stores/maven.hpp"

namespace brindle::dev_stores::stores::maven {

models::StoreKind MavenStore::kind() const { return models::StoreKind::Maven; }

std::vector<StoreRoot> MavenStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult MavenStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

}  // namespace brindle::dev_stores::stores::maven
