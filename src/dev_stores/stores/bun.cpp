/*
 * Detects bun's install cache under the home directory, lists its children as entries and offers
 * the table's bun command.
 */
#include "dev_stores/stores/bun.hpp"

#include "dev_stores/inventory.hpp"
#include "dev_stores/maintenance.hpp"

namespace brindle::dev_stores::stores::bun {

namespace fs = std::filesystem;

models::StoreKind BunStore::kind() const { return models::StoreKind::Bun; }

std::vector<StoreRoot> BunStore::detect(const fs::path& home) const {
    fs::path path = home / ".bun/install/cache";
    // A missing cache gives no root, so bun yields nothing to inventory.
    if (!inventory::exists(path)) return {};
    // The root's fields in order: path, label, description, kind.
    return {{std::move(path), "bun", "bun install cache.", models::StoreKind::Bun}};
}

InventoryResult BunStore::inventory(const StoreRoot& root) const {
    return inventory::children_as_entries(kind(), root.path);
}

std::vector<models::MaintenanceCommand> BunStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Bun);
}

}  // namespace brindle::dev_stores::stores::bun
