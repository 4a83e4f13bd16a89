#include "dev_stores/stores/cocoapods.hpp"

namespace brindle::dev_stores::stores::cocoapods {

models::StoreKind CocoapodsStore::kind() const { return models::StoreKind::Cocoapods; }

std::vector<StoreRoot> CocoapodsStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult CocoapodsStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

}  // namespace brindle::dev_stores::stores::cocoapods
