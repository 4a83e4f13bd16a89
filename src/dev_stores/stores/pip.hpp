#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::pip {

// The pip store: pip's HTTP and wheel caches.
class PipStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `Library/Caches/pip`, then `.cache/pip`, those that exist.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // The HTTP cache, the wheels (one by one up to 20, else as one entry), or else the root's
    // non-empty subfolders; never fails.
    InventoryResult inventory(const StoreRoot& root) const override;
    // `pip cache purge`.
    std::vector<models::MaintenanceCommand> maintenance_commands() const override;
};

}  // namespace brindle::dev_stores::stores::pip
