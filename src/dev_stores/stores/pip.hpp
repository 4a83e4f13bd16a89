#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::pip {

// The pip store.
class PipStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    InventoryResult inventory(const StoreRoot& root) const override;
    // `pip cache purge`.
    std::vector<models::MaintenanceCommand> maintenance_commands() const override;
};

}  // namespace brindle::dev_stores::stores::pip
