#include "dev_stores/stores/cargo.hpp"

namespace brindle::dev_stores::stores::cargo {

models::StoreKind CargoStore::kind() const { return models::StoreKind::Cargo; }

std::vector<StoreRoot> CargoStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult CargoStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

}  // namespace brindle::dev_stores::stores::cargo
