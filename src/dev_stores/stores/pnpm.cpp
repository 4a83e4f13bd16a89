#include "dev_stores/stores/pnpm.hpp"

namespace brindle::dev_stores::stores::pnpm {

bool is_cache_root(const std::filesystem::path&) { return false; }

models::StoreKind PnpmStore::kind() const { return models::StoreKind::Pnpm; }

std::vector<StoreRoot> PnpmStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult PnpmStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

std::vector<models::StoreEntry> PnpmStore::recommend(
    std::span<const models::StoreEntry> entries) const {
    return DevStore::recommend(entries);
}

std::vector<models::MaintenanceCommand> PnpmStore::maintenance_commands() const { return {}; }

}  // namespace brindle::dev_stores::stores::pnpm
