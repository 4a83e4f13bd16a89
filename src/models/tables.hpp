#pragma once

// The field tables and enumeration names of the model records, for code that embeds these
// records in JSON of its own (the results file, the store caches, command replies):
//
//     json::field("items", &ResultsFile::items)   // a std::vector<models::ScanItem> member
//
// finds the ScanItem table through these declarations. Include this header before using a
// json::Codec of a model type.

#include "json/table.hpp"
#include "models/browser.hpp"
#include "models/deletion.hpp"
#include "models/disk.hpp"
#include "models/enums.hpp"
#include "models/events.hpp"
#include "models/folders.hpp"
#include "models/maintenance.hpp"
#include "models/scan.hpp"
#include "models/stores.hpp"

namespace brindle::models {

// Enumeration names; Category also accepts "NodeModules" (read as DevCache, never written).
const json::EnumNames<Category>& json_enum_names(json::Tag<Category>);
const json::EnumNames<Verdict>& json_enum_names(json::Tag<Verdict>);
const json::EnumNames<StoreKind>& json_enum_names(json::Tag<StoreKind>);
const json::EnumNames<BrowserKind>& json_enum_names(json::Tag<BrowserKind>);
const json::EnumNames<DiskPressure>& json_enum_names(json::Tag<DiskPressure>);

// Record tables, keys in the records' declared order.
const json::Table<ScanItem>& json_table(json::Tag<ScanItem>);
const json::Table<CategorySummary>& json_table(json::Tag<CategorySummary>);
const json::Table<ScanSummary>& json_table(json::Tag<ScanSummary>);
const json::Table<ScanConfig>& json_table(json::Tag<ScanConfig>);
const json::Table<StoreEntry>& json_table(json::Tag<StoreEntry>);
const json::Table<StoreEntriesResult>& json_table(json::Tag<StoreEntriesResult>);
const json::Table<PruneStoreResult>& json_table(json::Tag<PruneStoreResult>);
const json::Table<SubfolderEntry>& json_table(json::Tag<SubfolderEntry>);
const json::Table<FolderFileEntry>& json_table(json::Tag<FolderFileEntry>);
const json::Table<FolderFilesAggregate>& json_table(json::Tag<FolderFilesAggregate>);
const json::Table<FolderListing>& json_table(json::Tag<FolderListing>);
const json::Table<FolderFilesPage>& json_table(json::Tag<FolderFilesPage>);
const json::Table<MaintenanceCommand>& json_table(json::Tag<MaintenanceCommand>);
const json::Table<MaintenanceResult>& json_table(json::Tag<MaintenanceResult>);
const json::Table<DeleteResult>& json_table(json::Tag<DeleteResult>);
const json::Table<DeleteProgress>& json_table(json::Tag<DeleteProgress>);
const json::Table<DiskInfo>& json_table(json::Tag<DiskInfo>);
const json::Table<ScanProgress>& json_table(json::Tag<ScanProgress>);
const json::Table<CategoryMerged>& json_table(json::Tag<CategoryMerged>);
const json::Table<StoreInventoryUpdated>& json_table(json::Tag<StoreInventoryUpdated>);
const json::Table<FolderListingUpdated>& json_table(json::Tag<FolderListingUpdated>);
const json::Table<BrowserCleanerRequest>& json_table(json::Tag<BrowserCleanerRequest>);
const json::Table<BrowserCleanerResult>& json_table(json::Tag<BrowserCleanerResult>);

}  // namespace brindle::models
