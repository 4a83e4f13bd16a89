#include "dev_stores/stores/yarn.hpp"

#include "dev_stores/maintenance.hpp"

namespace brindle::dev_stores::stores::yarn {

models::StoreKind YarnStore::kind() const { return models::StoreKind::Yarn; }

std::vector<StoreRoot> YarnStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult YarnStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

std::vector<models::MaintenanceCommand> YarnStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Yarn);
}

}  // namespace brindle::dev_stores::stores::yarn
