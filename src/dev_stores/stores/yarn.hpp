#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::yarn {

// The Yarn store: the classic cache and the Berry caches.
class YarnStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `Library/Caches/Yarn`, `.yarn/berry/cache`, `.yarn/cache`, those that exist.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // A Berry cache's non-empty children; a classic cache's non-empty package entries one level
    // down, or else its non-empty subfolders; never fails.
    InventoryResult inventory(const StoreRoot& root) const override;
    // Names every entry "Cached " + the package part of its file or folder name, with the
    // re-fetch reason (verdicts stay); then the shared sort.
    std::vector<models::StoreEntry> recommend(
        std::span<const models::StoreEntry> entries) const override;
    // `yarn cache clean`.
    std::vector<models::MaintenanceCommand> maintenance_commands() const override;
};

}  // namespace brindle::dev_stores::stores::yarn
