/*
 * Gives the default behaviour every store inherits and the shared ordering of entries, by verdict
 * and then by size.
 */
#include "dev_stores/store.hpp"

#include <algorithm>

namespace brindle::dev_stores {

models::Verdict DevStore::classify(const models::StoreEntry& entry) const { return entry.verdict; }

std::vector<models::StoreEntry> DevStore::recommend(
    std::span<const models::StoreEntry> entries) const {
    std::vector<models::StoreEntry> shown(entries.begin(), entries.end());
    sort_recommended(shown);
    return shown;
}

std::vector<models::MaintenanceCommand> DevStore::maintenance_commands() const { return {}; }

void sort_recommended(std::vector<models::StoreEntry>& entries) {
    std::ranges::stable_sort(entries, [](const models::StoreEntry& a, const models::StoreEntry& b) {
        // Verdicts compare by enum order, so a 1 MB Remove precedes a 5 MB Review, which precedes
        // a 2 MB Review.
        if (a.verdict != b.verdict) return a.verdict < b.verdict;
        return a.size_bytes > b.size_bytes;
    });
}

}  // namespace brindle::dev_stores
