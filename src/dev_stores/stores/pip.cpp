#include "dev_stores/stores/pip.hpp"

#include "dev_stores/maintenance.hpp"

namespace brindle::dev_stores::stores::pip {

models::StoreKind PipStore::kind() const { return models::StoreKind::Pip; }

std::vector<StoreRoot> PipStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult PipStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

std::vector<models::MaintenanceCommand> PipStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Pip);
}

}  // namespace brindle::dev_stores::stores::pip
