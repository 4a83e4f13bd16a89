#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::maven {

// The Maven store: the local Maven repository.
class MavenStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `.m2/repository` when it exists.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // The root's non-empty subfolders (loose files are no entries); never fails.
    InventoryResult inventory(const StoreRoot& root) const override;
};

}  // namespace brindle::dev_stores::stores::maven
