#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/enums.hpp"
#include "models/scan.hpp"

namespace brindle::models {

// One entry of a package store's inventory, or one browser profile.
struct StoreEntry {
    std::string id;
    std::string name;
    std::string path;
    std::uint64_t size_bytes = 0;
    std::optional<std::int64_t> last_modified;
    Verdict verdict = Verdict::Review;
    std::string reason;
    bool is_deletable = false;
    bool has_children = false;
    // Whether `path` names the entry exactly (its bytes are UTF-8); when not, the entry is never
    // deletable, whatever its verdict. Not part of the JSON form: an entry read back keeps the
    // `is_deletable` it was stored with.
    bool path_exact = true;

    bool operator==(const StoreEntry&) const = default;
};

// The inventory of one store folder, or the profiles of one browser.
struct StoreEntriesResult {
    std::vector<StoreEntry> entries;
    bool truncated = false;
    std::uint64_t hidden_remove = 0;

    bool operator==(const StoreEntriesResult&) const = default;
};

// What remains of a store after deleted paths leave its inventory.
struct PruneStoreResult {
    std::vector<StoreEntry> remaining;
    std::optional<ScanItem> parent;
    ScanSummary summary;

    bool operator==(const PruneStoreResult&) const = default;
};

}  // namespace brindle::models
