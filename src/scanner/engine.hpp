#pragma once

#include <atomic>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/sink.hpp"
#include "models/scan.hpp"
#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner {

// The twelve categories in the order scans run them and summaries list them.
std::span<const models::Category> category_order();

// The snake-case label that a category's `scan_progress` events carry ("dev_cache").
std::string_view category_label(models::Category category);

// All items of one scan, in category order and within a category in its scanner's order, with
// their summary.
struct ScanOutcome {
    std::vector<models::ScanItem> items;
    models::ScanSummary summary;
};

// Runs the scanner of every category that occurs in `config.enabled_categories` (all twelve when
// it is empty) once, in category order, through `table`. Sends `scan_progress` at each category's
// start and whenever the item count reaches a multiple of 25, and `scan_item_found` for each
// item when `emit_items` is set. Reads `cancel` (acquire) before each category and after each
// appended item; a cancelled scan returns what it collected so far. Fails with the first
// scanner's error text unchanged, or when there is no home directory. Runs on the caller's
// thread; `walk_index` is lent to one scanner at a time.
std::expected<ScanOutcome, std::string> run_scan(const ScannerTable& table, events::EventSink& sink,
                                                 const std::atomic<bool>& cancel,
                                                 models::ScanConfig config, bool emit_items,
                                                 ScanScope scope, walk_index::WalkIndex* walk_index,
                                                 std::span<const models::ScanItem> previous_items);

// The same through `default_scanner_table()`.
std::expected<ScanOutcome, std::string> run_scan(events::EventSink& sink,
                                                 const std::atomic<bool>& cancel,
                                                 models::ScanConfig config, bool emit_items,
                                                 ScanScope scope, walk_index::WalkIndex* walk_index,
                                                 std::span<const models::ScanItem> previous_items);

}  // namespace brindle::scanner
