#include "dev_stores/stores/version_managers.hpp"

namespace brindle::dev_stores::stores::version_managers {

models::StoreKind NvmStore::kind() const { return models::StoreKind::Nvm; }

std::vector<StoreRoot> NvmStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult NvmStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

models::StoreKind PyenvStore::kind() const { return models::StoreKind::Pyenv; }

std::vector<StoreRoot> PyenvStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult PyenvStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

models::StoreKind RbenvStore::kind() const { return models::StoreKind::Rbenv; }

std::vector<StoreRoot> RbenvStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult RbenvStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

}  // namespace brindle::dev_stores::stores::version_managers
