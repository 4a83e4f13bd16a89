/*
 * Finds npm's cache folders under home and splits each into its download cache and its per-package
 * npx leftovers. Recommend then adds a cost reason to those entries before the shared sort.
 * Recommend sees only the entries, so it recognizes them by path text alone. The `_cacache` and
 * `_npx` folder names used in inventory must therefore match the tests in recommend.
 */
#include "dev_stores/stores/npm.hpp"

#include <string_view>

#include "dev_stores/inventory.hpp"
#include "dev_stores/maintenance.hpp"
#include "paths/components.hpp"

namespace brindle::dev_stores::stores::npm {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDescription = "npm cache and npx package leftovers.";

}  // namespace

models::StoreKind NpmStore::kind() const { return models::StoreKind::Npm; }

std::vector<StoreRoot> NpmStore::detect(const fs::path& home) const {
    std::vector<StoreRoot> roots;
    for (const char* folder : {".npm", "Library/Caches/npm"}) {
        fs::path path = home / folder;
        if (!inventory::exists(path)) continue;
        // The label is worked out here, before the move below empties `path`. The `.npm` root gets
        // "npm" and the other root gets "npm cache".
        const bool dot_npm = paths::last_component(path.native()) == ".npm";
        roots.push_back({std::move(path), dot_npm ? "npm" : "npm cache", std::string(kDescription),
                         models::StoreKind::Npm});
    }
    return roots;
}

InventoryResult NpmStore::inventory(const StoreRoot& root) const {
    std::vector<models::StoreEntry> entries;
    const fs::path cacache = root.path / "_cacache";
    // Kept whatever its size: it is the cache itself, not a leftover.
    if (inventory::is_directory(cacache))
        entries.push_back(inventory::build_entry(kind(), "Package download cache", cacache));
    const fs::path npx = root.path / "_npx";
    if (inventory::is_directory(npx)) {
        // Each subfolder of `_npx` becomes its own entry, with its name wrapped in the given
        // prefix and suffix, for example "npx leftover (abc)".
        for (auto& entry : inventory::sized_subdir_entries(kind(), npx, "npx leftover (", ")"))
            entries.push_back(std::move(entry));
    }
    // When neither known folder exists, the root's plain subfolders are used instead, so a root
    // with another layout is still broken down.
    if (entries.empty()) entries = inventory::sized_subdir_entries(kind(), root.path);
    return entries;
}

std::vector<models::StoreEntry> NpmStore::recommend(
    std::span<const models::StoreEntry> entries) const {
    std::vector<models::StoreEntry> shown(entries.begin(), entries.end());
    for (models::StoreEntry& entry : shown) {
        // Matching is by path text: `_cacache` must end the path, while `_npx` must sit between
        // separators. The `_npx` folder itself therefore gets no reason, and only its children do.
        if (entry.path.ends_with("_cacache"))
            entry.reason = "Re-downloaded automatically on the next npm install.";
        else if (entry.path.find("/_npx/") != std::string::npos)
            entry.reason = "One-off npx cache. Safe if you no longer run that package.";
    }
    sort_recommended(shown);
    return shown;
}

std::vector<models::MaintenanceCommand> NpmStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Npm);
}

}  // namespace brindle::dev_stores::stores::npm
