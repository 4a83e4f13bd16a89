#include "dev_stores/stores/npm.hpp"

namespace brindle::dev_stores::stores::npm {

models::StoreKind NpmStore::kind() const { return models::StoreKind::Npm; }

std::vector<StoreRoot> NpmStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult NpmStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

}  // namespace brindle::dev_stores::stores::npm
