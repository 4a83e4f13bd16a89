#include "models/folders.hpp"

#include "models/tables.hpp"

namespace brindle::models {

const json::Table<SubfolderEntry>& json_table(json::Tag<SubfolderEntry>) {
    static const auto& table = *new json::Table<SubfolderEntry>(
        "SubfolderEntry", {
                              json::field("name", &SubfolderEntry::name),
                              json::field("path", &SubfolderEntry::path),
                              json::field("sizeBytes", &SubfolderEntry::size_bytes),
                          });
    return table;
}

const json::Table<FolderFileEntry>& json_table(json::Tag<FolderFileEntry>) {
    static const auto& table = *new json::Table<FolderFileEntry>(
        "FolderFileEntry", {
                               json::field("name", &FolderFileEntry::name),
                               json::field("path", &FolderFileEntry::path),
                               json::field("sizeBytes", &FolderFileEntry::size_bytes),
                           });
    return table;
}

const json::Table<FolderFilesAggregate>& json_table(json::Tag<FolderFilesAggregate>) {
    static const auto& table = *new json::Table<FolderFilesAggregate>(
        "FolderFilesAggregate", {
                                    json::field("count", &FolderFilesAggregate::count),
                                    json::field("sizeBytes", &FolderFilesAggregate::size_bytes),
                                });
    return table;
}

const json::Table<FolderListing>& json_table(json::Tag<FolderListing>) {
    static const auto& table = *new json::Table<FolderListing>(
        "FolderListing", {
                             json::field("folders", &FolderListing::folders),
                             json::field("files", &FolderListing::files, json::kMayBeAbsent),
                         });
    return table;
}

const json::Table<FolderFilesPage>& json_table(json::Tag<FolderFilesPage>) {
    static const auto& table = *new json::Table<FolderFilesPage>(
        "FolderFilesPage", {
                               json::field("entries", &FolderFilesPage::entries),
                               json::field("totalCount", &FolderFilesPage::total_count),
                               json::field("totalBytes", &FolderFilesPage::total_bytes),
                               json::field("hasMore", &FolderFilesPage::has_more),
                           });
    return table;
}

}  // namespace brindle::models
