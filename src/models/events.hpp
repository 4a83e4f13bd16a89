#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/enums.hpp"
#include "models/folders.hpp"
#include "models/scan.hpp"
#include "models/stores.hpp"

namespace brindle::models {

// Payload of `scan_progress`; `category` is the snake-case label (`category_label`).
struct ScanProgress {
    std::string category;
    std::string current_path;
    std::uint64_t items_found = 0;
    std::uint64_t bytes_found = 0;

    bool operator==(const ScanProgress&) const = default;
};

// Payload of `scan_merged`: a category's items after a merge and the summary of all results.
struct CategoryMerged {
    Category category = Category::Dotfiles;
    std::vector<ScanItem> items;
    ScanSummary summary;

    bool operator==(const CategoryMerged&) const = default;
};

// Payload of `store_inventory_updated`.
struct StoreInventoryUpdated {
    std::string path;
    StoreEntriesResult result;

    bool operator==(const StoreInventoryUpdated&) const = default;
};

// Payload of `folder_listing_updated`.
struct FolderListingUpdated {
    std::string path;
    FolderListing listing;

    bool operator==(const FolderListingUpdated&) const = default;
};

}  // namespace brindle::models
