#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::cocoapods {

// The CocoaPods store: the podspec repositories and the downloaded pod cache.
class CocoapodsStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `.cocoapods/repos` (specs), then `Library/Caches/CocoaPods` (cache), those that exist.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // The root's non-empty subfolders (loose files are no entries); never fails.
    InventoryResult inventory(const StoreRoot& root) const override;
    // `pod cache clean --all`.
    std::vector<models::MaintenanceCommand> maintenance_commands() const override;
};

}  // namespace brindle::dev_stores::stores::cocoapods
