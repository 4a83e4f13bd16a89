#include "models/stores.hpp"

#include "models/tables.hpp"

namespace brindle::models {

const json::Table<StoreEntry>& json_table(json::Tag<StoreEntry>) {
    static const auto& table = *new json::Table<StoreEntry>(
        "StoreEntry",
        {
            json::field("id", &StoreEntry::id),
            json::field("name", &StoreEntry::name),
            json::field("path", &StoreEntry::path),
            json::field("sizeBytes", &StoreEntry::size_bytes),
            json::field("lastModified", &StoreEntry::last_modified, json::kMayBeAbsent),
            json::field("verdict", &StoreEntry::verdict),
            json::field("reason", &StoreEntry::reason),
            json::field("isDeletable", &StoreEntry::is_deletable),
            // Caches written before folders could be opened lack it: false.
            json::field("hasChildren", &StoreEntry::has_children, json::kMayBeAbsent),
        });
    return table;
}

const json::Table<StoreEntriesResult>& json_table(json::Tag<StoreEntriesResult>) {
    static const auto& table = *new json::Table<StoreEntriesResult>(
        "StoreEntriesResult", {
                                  json::field("entries", &StoreEntriesResult::entries),
                                  json::field("truncated", &StoreEntriesResult::truncated),
                                  json::field("hiddenRemove", &StoreEntriesResult::hidden_remove),
                              });
    return table;
}

const json::Table<PruneStoreResult>& json_table(json::Tag<PruneStoreResult>) {
    static const auto& table = *new json::Table<PruneStoreResult>(
        "PruneStoreResult", {
                                json::field("remaining", &PruneStoreResult::remaining),
                                json::field("parent", &PruneStoreResult::parent),
                                json::field("summary", &PruneStoreResult::summary),
                            });
    return table;
}

}  // namespace brindle::models
