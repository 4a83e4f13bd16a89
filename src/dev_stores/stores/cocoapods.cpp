#include "dev_stores/stores/cocoapods.hpp"

#include "dev_stores/maintenance.hpp"

namespace brindle::dev_stores::stores::cocoapods {

models::StoreKind CocoapodsStore::kind() const { return models::StoreKind::Cocoapods; }

std::vector<StoreRoot> CocoapodsStore::detect(const std::filesystem::path&) const { return {}; }

InventoryResult CocoapodsStore::inventory(const StoreRoot&) const {
    return std::vector<models::StoreEntry>{};
}

std::vector<models::MaintenanceCommand> CocoapodsStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Cocoapods);
}

}  // namespace brindle::dev_stores::stores::cocoapods
