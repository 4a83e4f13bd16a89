#pragma once

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::version_managers {

// The nvm store: Node.js versions installed by nvm.
class NvmStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    InventoryResult inventory(const StoreRoot& root) const override;
};

// The pyenv store: Python versions installed by pyenv.
class PyenvStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    InventoryResult inventory(const StoreRoot& root) const override;
};

// The rbenv store: Ruby versions installed by rbenv.
class RbenvStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    InventoryResult inventory(const StoreRoot& root) const override;
};

}  // namespace brindle::dev_stores::stores::version_managers
