#include "dev_stores/stores/npm.hpp"

#include "dev_stores/maintenance.hpp"

namespace brindle::dev_stores::stores::npm {

models::StoreKind NpmStore::kind() const { return models::StoreKind::Npm; }

std::vector<StoreRoot> NpmStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult NpmStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

std::vector<models::MaintenanceCommand> NpmStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Npm);
}

}  // namespace brindle::dev_stores::stores::npm
