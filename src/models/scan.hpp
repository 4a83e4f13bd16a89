#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/enums.hpp"

namespace brindle::models {

// One finding of a scan. A copy shares nothing with its source.
struct ScanItem {
    std::string id;
    Category category = Category::Dotfiles;
    std::string name;
    std::string path;
    std::uint64_t size_bytes = 0;
    std::optional<std::int64_t> last_modified;
    std::optional<std::int64_t> last_accessed;
    Verdict verdict = Verdict::Review;
    std::string description;
    std::optional<std::string> related_app;
    bool is_deletable = false;
    std::optional<StoreKind> store_kind;
    bool has_children = false;
    std::optional<std::string> cache_kind;
    std::optional<BrowserKind> browser_kind;

    bool operator==(const ScanItem&) const = default;
};

// One row of a summary: a category's item count and the plain sum of its sizes.
struct CategorySummary {
    Category category = Category::Dotfiles;
    std::uint64_t item_count = 0;
    std::uint64_t total_bytes = 0;

    bool operator==(const CategorySummary&) const = default;
};

// Totals of a list of items; rows only for categories that have items, in scan order.
struct ScanSummary {
    std::uint64_t total_items = 0;
    std::uint64_t total_bytes = 0;
    std::vector<CategorySummary> categories;

    bool operator==(const ScanSummary&) const = default;
};

// What scans cover. No defaults of its own; `enabled_categories` is kept as given, order and
// repeats included (empty stands for all twelve).
struct ScanConfig {
    std::vector<Category> enabled_categories;
    std::vector<std::string> search_paths;
    std::uint32_t app_unused_threshold_days = 0;
    std::uint64_t large_file_threshold_bytes = 0;
    std::vector<std::string> exclude_paths;

    bool operator==(const ScanConfig&) const = default;
};

}  // namespace brindle::models
