/*
 * Summarises scan items into per-category rows with plain sums and a grand total that avoids
 * double counting. For the total, paths are normalised and sorted shortest first, and an item
 * lying at or under an already kept path adds no bytes.
 */
#include "scanner/summary.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "paths/text.hpp"
#include "scanner/engine.hpp"

namespace brindle::scanner {

std::string normalized_item_path(std::string_view path) {
    std::string out(path);
    // Backslashes become slashes first so trailing separators of either kind are stripped, e.g.
    // "C:\a\" becomes "C:/a/" and then "C:/a".
    std::replace(out.begin(), out.end(), '\\', '/');
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

namespace {

std::uint64_t once_only_bytes(std::span<const models::ScanItem> items) {
    std::vector<std::pair<std::string, std::uint64_t>> pairs;
    pairs.reserve(items.size());
    for (const auto& item : items)
        pairs.emplace_back(normalized_item_path(item.path), item.size_bytes);
    // std::string compares bytes as unsigned char, which is the byte-wise order wanted here.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        // Length first: a parent path is shorter than anything under it, so every candidate root
        // is kept before its descendants are tested.
        if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
        return a.first < b.first;
    });
    std::vector<std::string_view> kept;
    std::uint64_t total = 0;
    for (const auto& [path, size] : pairs) {
        // A linear scan over the kept paths; an equal path counts as covered, so among duplicates
        // only the first in input order adds bytes.
        bool covered = std::any_of(kept.begin(), kept.end(), [&](std::string_view root) {
            return paths::text_at_or_under(path, root);
        });
        if (covered) continue;
        kept.push_back(path);
        total += size;
    }
    return total;
}

}  // namespace

models::ScanSummary summarize_items(std::span<const models::ScanItem> items) {
    models::ScanSummary summary;
    summary.total_items = items.size();
    summary.total_bytes = once_only_bytes(items);
    for (models::Category category : category_order()) {
        models::CategorySummary row{category, 0, 0};
        for (const auto& item : items) {
            if (item.category != category) continue;
            ++row.item_count;
            row.total_bytes += item.size_bytes;
        }
        if (row.item_count > 0) summary.categories.push_back(row);
    }
    return summary;
}

}  // namespace brindle::scanner
