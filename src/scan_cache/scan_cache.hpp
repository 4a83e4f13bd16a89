#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.hpp"
#include "models/scan.hpp"
#include "scan_cache/state.hpp"
#include "scanner/scope.hpp"

namespace brindle::scan_cache {

// What a change does to the stored scan time.
enum class ScanTime {
    Stamp,  // set it to the current time
    Keep,   // keep the one held; the current time only when none is held
};

// The whole item list after a change, every category, in state order, and its summary.
struct Results {
    std::vector<models::ScanItem> items;
    models::ScanSummary summary;

    bool operator==(const Results&) const = default;
};

// Changes the item list in place; returns false when it changed nothing. Runs with `items` held,
// so it must not take any lock of the state nor do slow work (measure sizes before the call).
using ItemsChange = std::function<bool(std::vector<models::ScanItem>& items)>;

// The one way to change the results: with `items` held from start to end, applies `change`,
// stores the summary of the new list (scanner::summarize_items), sets the scan time as `time`
// says, and writes the results file, then, when that went, the place record
// (`write_place_record`). Holding the lock through the writes keeps two writers from losing each
// other's changes and the files equal to memory after each call. When `change` returns false
// nothing else happens and the result is none. A failed write is the result's error
// (write_store's and write_place_record's texts); memory holds the change either way.
std::expected<std::optional<Results>, std::string> update_items(AppScanState& state,
                                                                const ItemsChange& change,
                                                                ScanTime time);

// What `replace_item` did.
struct Replaced {
    // The results changed (memory holds the change even when a write failed).
    bool changed = false;
    // The first failed write's text.
    std::optional<std::string> write_error;
};

// The item `id` replaced by `found` (at most one item: its scanner's, made again) in the old one's
// place: appended when there was none, dropped when `found` is empty; the results written when
// that changed them. The place record (`write_place_record`) is written either way, in the same
// hold of `items`: the scan that made `found` noted where its place led and when its measure
// began, which a restart must find though the item came out the same.
Replaced replace_item(AppScanState& state, std::string_view id,
                      std::vector<models::ScanItem> found);

// Replaces the items with `items` and the summary with `summary` as given, stamps the current
// time and writes the file, in one hold of `items`. Memory is replaced even when the write fails.
std::expected<void, std::string> persist_scan(AppScanState& state,
                                              std::vector<models::ScanItem> items,
                                              const models::ScanSummary& summary);

// Removes every item whose path text is byte for byte one of `item_paths` (nothing beneath
// them) or whose id is one of `ids`, keeping the others' order; stores and returns the new
// summary, keeps an existing scan time (the current time when none is held) and writes the
// file. Both lists empty only brings summary, time and file up to date. Linear in the sizes.
std::expected<models::ScanSummary, std::string> prune_items(AppScanState& state,
                                                            std::span<const std::string> item_paths,
                                                            std::span<const std::string> ids);

// Merges a scan of `category` into the results: removes the old items the scan replaces
// (scoped_scan_replaces, with the home directory) and those of the category at a new item's path
// (single separators compared), so that each path appears once in the category; appends `new_items`
// in their order minus those whose path has vanished (`path_vanished`), stamps the current time and
// writes the file, all in one hold of `items`. No scope, or an empty list, replaces the whole
// category. Returns every category's items after the merge and their summary; memory is merged even
// when the write fails.
std::expected<Results, std::string> merge_category_scoped(AppScanState& state,
                                                          models::Category category,
                                                          std::vector<models::ScanItem> new_items,
                                                          scanner::ScopeList scope);

// What a scan of one category starts from: the category's items before the removal, in their
// order, those the removal left (outside a scoped scan's paths), in their order, and the summary
// of what is left.
struct ScanStart {
    std::vector<models::ScanItem> previous;
    std::vector<models::ScanItem> kept;
    models::ScanSummary summary;
};

// Before a scan of `category` limited to `scope`: in one hold of `items`, copies the category's
// items (the scan's previous items) and removes those the scan replaces (scoped_scan_replaces,
// with the home directory, the predicate the merge uses), then copies the category's items left
// and stores the summary of what is left. The file and the scan time are not touched: the merge
// that follows writes both.
ScanStart begin_category_scan(AppScanState& state, models::Category category,
                              scanner::ScopeList scope);

// Whether nothing is at an item's path text any more (`platform::is_missing`: links not followed,
// a folder that cannot be searched is no proof). A text holding U+FFFD may stand for bytes it
// cannot name, so it never counts as gone.
bool path_vanished(const std::string& path);

// Drops every item whose path has vanished (`path_vanished`), as `merge_category_scoped` keeps new
// items out:
// what a deletion cut short before its prune, or the user removed meanwhile. The paths are looked
// up with no lock held. When any went, the summary is made again and the file written once, the
// scan time kept; gives how many went. The error is the file's write error.
std::expected<std::size_t, std::string> drop_vanished_items(AppScanState& state);

// Stores and returns the summary of the items held now; the file and the scan time stay.
models::ScanSummary refresh_summary(AppScanState& state);

// The stored results, or none while no summary or no scan time is held. Taken under `items`,
// so the items, summary and time come from the same change.
std::optional<models::CachedScan> snapshot(AppScanState& state);

}  // namespace brindle::scan_cache
