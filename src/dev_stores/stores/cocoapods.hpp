#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::cocoapods {

// The CocoaPods store.
class CocoapodsStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    InventoryResult inventory(const StoreRoot& root) const override;
    // `pod cache clean --all`.
    std::vector<models::MaintenanceCommand> maintenance_commands() const override;
};

}  // namespace brindle::dev_stores::stores::cocoapods
