#pragma once

#include <span>
#include <string>
#include <string_view>

#include "models/scan.hpp"

namespace brindle::scanner {

// The summary of `items`: one row per category with items, in category order, with the plain
// sums of their sizes; the total bytes count an item whose normalised path equals or lies under
// an earlier-kept item's path only once (shorter paths first, stable).
models::ScanSummary summarize_items(std::span<const models::ScanItem> items);

// `path` with every backslash turned into "/" and every trailing "/" removed ("/" gives "").
std::string normalized_item_path(std::string_view path);

}  // namespace brindle::scanner
