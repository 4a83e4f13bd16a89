#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::npm {

// The npm store: npm's package download cache and the packages npx left behind.
class NpmStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `.npm`, then `Library/Caches/npm`, those that exist.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // The download cache, the npx leftovers, or else the root's non-empty subfolders; never
    // fails.
    InventoryResult inventory(const StoreRoot& root) const override;
    // Explains what deleting the download cache and the npx leftovers costs (reasons only,
    // verdicts stay); then the shared sort.
    std::vector<models::StoreEntry> recommend(
        std::span<const models::StoreEntry> entries) const override;
    // `npm cache clean --force`.
    std::vector<models::MaintenanceCommand> maintenance_commands() const override;
};

}  // namespace brindle::dev_stores::stores::npm
