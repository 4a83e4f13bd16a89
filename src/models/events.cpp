/*
 * Maps the payloads of the scan, store-inventory and folder-listing events to JSON objects with
 * camel-case keys. Each table is built once on first use and never freed, and no field is marked
 * kMayBeAbsent. Nested members are written through their own types' JSON forms.
 */
#include "models/events.hpp"

#include "models/tables.hpp"

namespace brindle::models {

const json::Table<ScanProgress>& json_table(json::Tag<ScanProgress>) {
    // `category` is a plain string here, so it is written as given. CategoryMerged below uses the
    // Category enum, which is written as its enum name, such as "DevCache".
    static const auto& table = *new json::Table<ScanProgress>(
        "ScanProgress", {
                            json::field("category", &ScanProgress::category),
                            json::field("currentPath", &ScanProgress::current_path),
                            json::field("itemsFound", &ScanProgress::items_found),
                            json::field("bytesFound", &ScanProgress::bytes_found),
                        });
    return table;
}

const json::Table<CategoryMerged>& json_table(json::Tag<CategoryMerged>) {
    // The summary is carried with every merge event, covering all results so far, not just this
    // category.
    static const auto& table = *new json::Table<CategoryMerged>(
        "CategoryMerged", {
                              json::field("category", &CategoryMerged::category),
                              json::field("items", &CategoryMerged::items),
                              json::field("summary", &CategoryMerged::summary),
                          });
    return table;
}

const json::Table<StoreInventoryUpdated>& json_table(json::Tag<StoreInventoryUpdated>) {
    // Pairs the store's path with its full inventory result; both fields are always written.
    static const auto& table = *new json::Table<StoreInventoryUpdated>(
        "StoreInventoryUpdated", {
                                     json::field("path", &StoreInventoryUpdated::path),
                                     json::field("result", &StoreInventoryUpdated::result),
                                 });
    return table;
}

const json::Table<FolderListingUpdated>& json_table(json::Tag<FolderListingUpdated>) {
    // Pairs the folder's path with its listing; both fields are always written.
    static const auto& table = *new json::Table<FolderListingUpdated>(
        "FolderListingUpdated", {
                                    json::field("path", &FolderListingUpdated::path),
                                    json::field("listing", &FolderListingUpdated::listing),
                                });
    return table;
}

}  // namespace brindle::models
