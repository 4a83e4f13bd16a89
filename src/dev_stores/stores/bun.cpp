#include "dev_stores/stores/bun.hpp"

namespace brindle::dev_stores::stores::bun {

models::StoreKind BunStore::kind() const { return models::StoreKind::Bun; }

std::vector<StoreRoot> BunStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult BunStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

}  // namespace brindle::dev_stores::stores::bun
