#include "models/scan.hpp"

#include "models/tables.hpp"

namespace brindle::models {

const json::Table<ScanItem>& json_table(json::Tag<ScanItem>) {
    static const auto& table = *new json::Table<ScanItem>(
        "ScanItem", {
                        json::field("id", &ScanItem::id),
                        json::field("category", &ScanItem::category),
                        json::field("name", &ScanItem::name),
                        json::field("path", &ScanItem::path),
                        json::field("sizeBytes", &ScanItem::size_bytes),
                        json::field("lastModified", &ScanItem::last_modified, json::kMayBeAbsent),
                        json::field("lastAccessed", &ScanItem::last_accessed, json::kMayBeAbsent),
                        json::field("verdict", &ScanItem::verdict),
                        json::field("description", &ScanItem::description),
                        json::field("relatedApp", &ScanItem::related_app, json::kMayBeAbsent),
                        json::field("isDeletable", &ScanItem::is_deletable),
                        json::field("storeKind", &ScanItem::store_kind, json::kMayBeAbsent),
                        // Absent in older files: false. Present, it must be a boolean.
                        json::field("hasChildren", &ScanItem::has_children, json::kMayBeAbsent),
                        json::field("cacheKind", &ScanItem::cache_kind, json::kMayBeAbsent),
                        json::field("browserKind", &ScanItem::browser_kind, json::kMayBeAbsent),
                    });
    return table;
}

const json::Table<CategorySummary>& json_table(json::Tag<CategorySummary>) {
    static const auto& table = *new json::Table<CategorySummary>(
        "CategorySummary", {
                               json::field("category", &CategorySummary::category),
                               json::field("itemCount", &CategorySummary::item_count),
                               json::field("totalBytes", &CategorySummary::total_bytes),
                           });
    return table;
}

const json::Table<ScanSummary>& json_table(json::Tag<ScanSummary>) {
    static const auto& table = *new json::Table<ScanSummary>(
        "ScanSummary", {
                           json::field("totalItems", &ScanSummary::total_items),
                           json::field("totalBytes", &ScanSummary::total_bytes),
                           json::field("categories", &ScanSummary::categories),
                       });
    return table;
}

const json::Table<CachedScan>& json_table(json::Tag<CachedScan>) {
    static const auto& table = *new json::Table<CachedScan>(
        "CachedScan", {
                          json::field("scannedAt", &CachedScan::scanned_at),
                          json::field("summary", &CachedScan::summary),
                          json::field("items", &CachedScan::items),
                      });
    return table;
}

const json::Table<ScanConfig>& json_table(json::Tag<ScanConfig>) {
    static const auto& table = *new json::Table<ScanConfig>(
        "ScanConfig",
        {
            json::field("enabledCategories", &ScanConfig::enabled_categories),
            json::field("searchPaths", &ScanConfig::search_paths),
            json::field("appUnusedThresholdDays", &ScanConfig::app_unused_threshold_days),
            json::field("largeFileThresholdBytes", &ScanConfig::large_file_threshold_bytes),
            json::field("excludePaths", &ScanConfig::exclude_paths),
        });
    return table;
}

}  // namespace brindle::models
