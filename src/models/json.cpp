#include "models/json.hpp"

#include "models/tables.hpp"

namespace brindle::models {

template <class R>
std::string to_json(const R& record) {
    return json::write(record, json::Layout::Compact);
}

template <class R>
std::string to_json_pretty(const R& record) {
    return json::write(record, json::Layout::Pretty);
}

template <class R>
std::string to_json_list(std::span<const R> records) {
    return json::write_list(records, json::Layout::Compact);
}

template <class R>
json::Value to_value(const R& record) {
    return json::to_value(record);
}

template <class R>
std::expected<R, std::string> from_json(std::string_view text) {
    return json::read_text<R>(text);
}

template <class R>
std::expected<R, std::string> from_value(const json::Value& value) {
    return json::read<R>(value);
}

#define BRINDLE_MODELS_WRITER(R)                              \
    template std::string to_json<R>(const R&);                \
    template std::string to_json_pretty<R>(const R&);         \
    template std::string to_json_list<R>(std::span<const R>); \
    template json::Value to_value<R>(const R&);

#define BRINDLE_MODELS_READER(R)                                           \
    template std::expected<R, std::string> from_json<R>(std::string_view); \
    template std::expected<R, std::string> from_value<R>(const json::Value&);

BRINDLE_MODELS_WRITER(Category)
BRINDLE_MODELS_WRITER(Verdict)
BRINDLE_MODELS_WRITER(StoreKind)
BRINDLE_MODELS_WRITER(BrowserKind)
BRINDLE_MODELS_WRITER(DiskPressure)
BRINDLE_MODELS_WRITER(ScanItem)
BRINDLE_MODELS_WRITER(CategorySummary)
BRINDLE_MODELS_WRITER(ScanSummary)
BRINDLE_MODELS_WRITER(ScanConfig)
BRINDLE_MODELS_WRITER(StoreEntry)
BRINDLE_MODELS_WRITER(StoreEntriesResult)
BRINDLE_MODELS_WRITER(PruneStoreResult)
BRINDLE_MODELS_WRITER(SubfolderEntry)
BRINDLE_MODELS_WRITER(FolderFileEntry)
BRINDLE_MODELS_WRITER(FolderFilesAggregate)
BRINDLE_MODELS_WRITER(FolderListing)
BRINDLE_MODELS_WRITER(FolderFilesPage)
BRINDLE_MODELS_WRITER(MaintenanceCommand)
BRINDLE_MODELS_WRITER(MaintenanceResult)
BRINDLE_MODELS_WRITER(DeleteResult)
BRINDLE_MODELS_WRITER(DeleteProgress)
BRINDLE_MODELS_WRITER(DiskInfo)
BRINDLE_MODELS_WRITER(ScanProgress)
BRINDLE_MODELS_WRITER(CategoryMerged)
BRINDLE_MODELS_WRITER(StoreInventoryUpdated)
BRINDLE_MODELS_WRITER(FolderListingUpdated)
BRINDLE_MODELS_WRITER(BrowserCleanerRequest)
BRINDLE_MODELS_WRITER(BrowserCleanerResult)

BRINDLE_MODELS_READER(Category)
BRINDLE_MODELS_READER(Verdict)
BRINDLE_MODELS_READER(StoreKind)
BRINDLE_MODELS_READER(BrowserKind)
BRINDLE_MODELS_READER(ScanItem)
BRINDLE_MODELS_READER(CategorySummary)
BRINDLE_MODELS_READER(ScanSummary)
BRINDLE_MODELS_READER(ScanConfig)
BRINDLE_MODELS_READER(StoreEntry)
BRINDLE_MODELS_READER(FolderListing)
BRINDLE_MODELS_READER(SubfolderEntry)
BRINDLE_MODELS_READER(FolderFilesAggregate)
BRINDLE_MODELS_READER(BrowserCleanerRequest)

}  // namespace brindle::models
