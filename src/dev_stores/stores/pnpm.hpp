#pragma once

#include <filesystem>

#include "dev_stores/store.hpp"

namespace brindle::dev_stores::stores::pnpm {

// Whether `path` is one of pnpm's cache folders: its parent's text ends with "/Library/Caches"
// or "/.cache" and its last component is exactly "pnpm".
bool is_cache_root(const std::filesystem::path& path);

// The pnpm store: pnpm's content-addressed store versions, the Node.js runtimes it installed,
// its global packages, and its metadata and dlx caches.
class PnpmStore final : public DevStore {
  public:
    models::StoreKind kind() const override;
    // `Library/pnpm`, `.local/share/pnpm`, `.pnpm-store`, `Library/Caches/pnpm`, `.cache/pnpm`,
    // those that exist; the cache folders (`is_cache_root`) get the cache description.
    std::vector<StoreRoot> detect(const std::filesystem::path& home) const override;
    // The store versions (the store as one entry when it has none; a standalone `.pnpm-store`'s
    // non-empty versions), the Node runtimes and the global packages (as one entry from nine on),
    // whatever their size; a cache root with none of these gives its non-empty subfolders.
    // Never fails.
    InventoryResult inventory(const StoreRoot& root) const override;
    // Keeps the newest store version and Node runtime, offers older ones, names global packages
    // and caches; then the shared sort.
    std::vector<models::StoreEntry> recommend(
        std::span<const models::StoreEntry> entries) const override;
    // `pnpm store prune`.
    std::vector<models::MaintenanceCommand> maintenance_commands() const override;
};

}  // namespace brindle::dev_stores::stores::pnpm
