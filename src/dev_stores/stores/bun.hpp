#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::bun {

// The bun store: bun's install cache.
class BunStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `.bun/install/cache` when it exists.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // The root's non-empty children, files and folders alike; never fails.
    InventoryResult inventory(const StoreRoot& root) const override;
    // `bun pm cache rm`.
    std::vector<models::MaintenanceCommand> maintenance_commands() const override;
};

}  // namespace brindle::dev_stores::stores::bun
