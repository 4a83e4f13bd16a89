#include "dev_stores/stores/pip.hpp"

namespace brindle::dev_stores::stores::pip {

models::StoreKind PipStore::kind() const { return models::StoreKind::Pip; }

std::vector<StoreRoot> PipStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult PipStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

}  // namespace brindle::dev_stores::stores::pip
