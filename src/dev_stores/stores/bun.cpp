#include "dev_stores/stores/bun.hpp"

#include "dev_stores/maintenance.hpp"

namespace brindle::dev_stores::stores::bun {

models::StoreKind BunStore::kind() const { return models::StoreKind::Bun; }

std::vector<StoreRoot> BunStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult BunStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

std::vector<models::MaintenanceCommand> BunStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Bun);
}

}  // namespace brindle::dev_stores::stores::bun
