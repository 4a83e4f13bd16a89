/*
 * Shares detection and inventory among version managers that keep one folder per installed
 * language version. The nvm, pyenv and rbenv stores supply only their folder under home, their
 * label and description, and their language word. inventory_versions orders the version folders by
 * modification time, marks the newest one to keep and the rest removable, and then drops those
 * that measure empty.
 */
#include "dev_stores/stores/version_managers.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "dev_stores/inventory.hpp"
#include "scanner/util.hpp"

namespace brindle::dev_stores::stores::version_managers {

namespace fs = std::filesystem;

std::vector<StoreRoot> version_root(models::StoreKind kind, const fs::path& path, std::string label,
                                    std::string description) {
    // A missing folder gives an empty list, not an error.
    if (!inventory::exists(path)) return {};
    return {{path, std::move(label), std::move(description), kind}};
}

std::vector<models::StoreEntry> inventory_versions(models::StoreKind kind,
                                                   std::string_view language,
                                                   const fs::path& root) {
    // Pairs each folder with its time once, so the sort makes no further filesystem calls.
    struct Version {
        fs::path path;
        std::int64_t modified = 0;
    };
    std::vector<Version> versions;
    for (fs::path& dir : inventory::child_dirs(root)) {
        // An unreadable time counts as 0, which sorts that folder last among dated ones.
        const std::int64_t modified = scanner::util::file_mtime_unix(dir).value_or(0);
        versions.push_back({std::move(dir), modified});
    }
    // The sort is stable, so folders with equal times keep their listing order. For example, times
    // 5, 9 and 9 sort as the two 9s in listing order, then 5, and the first 9 becomes active.
    std::ranges::stable_sort(versions, std::ranges::greater{}, &Version::modified);

    std::vector<models::StoreEntry> entries;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const fs::path& path = versions[i].path;
        // The newest is picked before measuring: an empty newest folder leaves no active one.
        const bool newest = path == versions.front().path;
        std::string name = newest ? "Active " : "Older ";
        name += language;
        name += ' ';
        name += inventory::folder_name(path);
        // build_entry measures the folder here, and the zero-size check below relies on that size.
        models::StoreEntry entry = inventory::build_entry(kind, std::move(name), path);
        if (newest) {
            entry = inventory::with_verdict(std::move(entry), models::Verdict::Keep,
                                            "Newest installed version; likely still in use.");
        } else {
            entry = inventory::with_verdict(std::move(entry), models::Verdict::Remove,
                                            "Older than the newest installed version; safe if "
                                            "unused.");
        }
        // Because of this filter, the result can be empty even when version folders exist.
        if (entry.size_bytes != 0) entries.push_back(std::move(entry));
    }
    return entries;
}

models::StoreKind NvmStore::kind() const { return models::StoreKind::Nvm; }

std::vector<StoreRoot> NvmStore::detect(const fs::path& home) const {
    // The three stores differ only in this path, these strings and the language word passed to
    // inventory_versions.
    return version_root(kind(), home / ".nvm/versions/node", "Node (nvm)",
                        "nvm Node.js versions. Newest may still be active.");
}

InventoryResult NvmStore::inventory(const StoreRoot& root) const {
    return inventory_versions(kind(), "Node", root.path);
}

models::StoreKind PyenvStore::kind() const { return models::StoreKind::Pyenv; }

std::vector<StoreRoot> PyenvStore::detect(const fs::path& home) const {
    return version_root(kind(), home / ".pyenv/versions", "Python (pyenv)",
                        "pyenv Python versions. Newest may still be active.");
}

InventoryResult PyenvStore::inventory(const StoreRoot& root) const {
    return inventory_versions(kind(), "Python", root.path);
}

models::StoreKind RbenvStore::kind() const { return models::StoreKind::Rbenv; }

std::vector<StoreRoot> RbenvStore::detect(const fs::path& home) const {
    return version_root(kind(), home / ".rbenv/versions", "Ruby (rbenv)",
                        "rbenv Ruby versions. Newest may still be active.");
}

InventoryResult RbenvStore::inventory(const StoreRoot& root) const {
    return inventory_versions(kind(), "Ruby", root.path);
}

}  // namespace brindle::dev_stores::stores::version_managers
