#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brindle::models {

// A subfolder in a folder listing; `size_bytes` is its whole tree.
struct SubfolderEntry {
    std::string name;
    std::string path;
    std::uint64_t size_bytes = 0;

    bool operator==(const SubfolderEntry&) const = default;
};

// One file in a page of a folder's direct files.
struct FolderFileEntry {
    std::string name;
    std::string path;
    std::uint64_t size_bytes = 0;

    bool operator==(const FolderFileEntry&) const = default;
};

// A folder's direct non-folder entries taken together.
struct FolderFilesAggregate {
    std::uint64_t count = 0;
    std::uint64_t size_bytes = 0;

    bool operator==(const FolderFilesAggregate&) const = default;
};

// The contents of one folder for drilling down; `files` is none when it holds no files.
struct FolderListing {
    std::vector<SubfolderEntry> folders;
    std::optional<FolderFilesAggregate> files;

    bool operator==(const FolderListing&) const = default;
};

// One page of a folder's direct files.
struct FolderFilesPage {
    std::vector<FolderFileEntry> entries;
    std::uint64_t total_count = 0;
    std::uint64_t total_bytes = 0;
    bool has_more = false;

    bool operator==(const FolderFilesPage&) const = default;
};

}  // namespace brindle::models
