#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::cargo {

// The Cargo store: the crate registry's downloads and unpacked sources.
class CargoStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `.cargo/registry` when it exists.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // The download cache, the non-empty crate folders of each source registry, or else the
    // root's non-empty subfolders; never fails.
    InventoryResult inventory(const StoreRoot& root) const override;
    // Names every entry but the download cache "Crate " + its name, with the unpacked-sources
    // reason (verdicts stay); then the shared sort.
    std::vector<models::StoreEntry> recommend(
        std::span<const models::StoreEntry> entries) const override;
};

}  // namespace brindle::dev_stores::stores::cargo
