#include "dev_stores/stores/yarn.hpp"

namespace brindle::dev_stores::stores::yarn {

models::StoreKind YarnStore::kind() const { return models::StoreKind::Yarn; }

std::vector<StoreRoot> YarnStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult YarnStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

}  // namespace brindle::dev_stores::stores::yarn
