#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::version_managers {

// One root of `kind` with exactly the given path, label and description when `path` exists
// (links followed), else none.
std::vector<StoreRoot> version_root(models::StoreKind kind, const std::filesystem::path& path,
                                    std::string label, std::string description);

// One entry per non-empty version folder directly under `root`. The folder with the latest
// modification time (whole seconds; unreadable or before 1970 as 0; ties go to the first
// listed) is chosen before sizes are known and becomes "Active <language> <version>" (Keep,
// not deletable); every other one "Older <language> <version>" (Remove). Newest first, then
// listing order. Never fails.
std::vector<models::StoreEntry> inventory_versions(models::StoreKind kind,
                                                   std::string_view language,
                                                   const std::filesystem::path& root);

// The nvm store: Node.js versions installed by nvm.
class NvmStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `.nvm/versions/node` when it exists.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // `inventory_versions` with the word "Node".
    InventoryResult inventory(const StoreRoot& root) const override;
};

// The pyenv store: Python versions installed by pyenv.
class PyenvStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `.pyenv/versions` when it exists.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // `inventory_versions` with the word "Python".
    InventoryResult inventory(const StoreRoot& root) const override;
};

// The rbenv store: Ruby versions installed by rbenv.
class RbenvStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `.rbenv/versions` when it exists.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // `inventory_versions` with the word "Ruby".
    InventoryResult inventory(const StoreRoot& root) const override;
};

}  // namespace brindle::dev_stores::stores::version_managers
