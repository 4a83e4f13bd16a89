#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/deletion.hpp"
#include "models/enums.hpp"
#include "scan_cache/state.hpp"

// What the two path-deletion commands may act on, and what their results lose afterwards. The
// page only ever sends paths it was handed: items, and entries of the listings, inventories and
// profiles below an item. A command acts on nothing else, so a message of its own making cannot
// reach the rest of the home.
namespace brindle::commands {

inline constexpr char kNotAmongResultsText[] = "Refused: the path is not among the results.";

// The refusal of the Downloads item when when its measuring began is not known (a record lost or
// damaged, results from elsewhere): nothing of it is taken, and it is measured again, so that the
// next deletion takes what that measured.
inline constexpr char kMeasuredAgainText[] =
    "Refused: when its scan measured the folder is not known, so it was measured again; delete "
    "it again to take what it holds now.";

// A request split by `scope_to_results`.
struct ScopedRequest {
    // The paths the worker gets, in request order.
    std::vector<std::string> allowed;
    // Per allowed path, the folder the worker reaches it from: the place a scanner opened by
    // name to find its item (the Downloads folder, for its item and the installers found
    // directly in it; a package store's folder, for its item), which the worker resolves with a
    // link the user made there as the scan did; else the home when its item lies there, else
    // the search path its item was found under; empty for none ("/").
    std::vector<std::string> roots;
    // Per allowed path: for the Downloads item itself, when the measuring of what it shows began
    // (`scanner::downloads::measured_at`), so that what came or changed since stays; else none.
    std::vector<std::optional<std::int64_t>> measured_at;
    // Per allowed path, the item that allows it: its category and its path, for the scan a
    // refusal of its place asks for.
    std::vector<models::Category> categories;
    std::vector<std::string> item_paths;
    // Per requested path, why it was refused here; none for an allowed one.
    std::vector<std::optional<std::string>> refusals;
};

// Refuses every requested path that is not at or under the path of a deletable item of the
// current results (text compared, repeated and trailing separators aside; an item whose path
// text is not exact authorises nothing), and whatever the results say, one at, under or above the
// user's Trash folder, or at or under the application's data folder (either name) or the delete
// log's folder, by its text and with its folder resolved by the file system. A path below its
// item must resolve below it too: below the item's folder resolved, or, for an item that is a
// place a scanner opens by name, below the place resolved with its own link; such an item itself
// is refused when its own link leads to one of those folders. A path the worker's
// guard refuses (`cleaner::refusal_reason`) is refused here with the guard's text; with no home
// directory every path is left to the worker, which refuses it. Each allowed path gets the root
// of the item that allows it. The Downloads item itself is refused with `kMeasuredAgainText` when
// when its measuring began is not known (`scanner::downloads::measured_at`).
ScopedRequest scope_to_results(scan_cache::AppScanState& state, std::span<const std::string> paths);

// `result` of the allowed paths made the result of the whole request: each refused path joins
// `failed` with its refusal, in request order.
void add_refusals(models::DeleteResult& result, std::span<const std::string> requested,
                  const ScopedRequest& scope);

// What `prune_deleted` did.
struct PrunedResults {
    // The categories that lost an item outside every path that went, which the page cannot tell
    // from the reply.
    std::vector<models::Category> unforeseen;
    // The results file's write error; memory holds the prune either way.
    std::optional<std::string> write_error;
};

// After a deletion that was not a dry run, the results drop every item at or under a path that
// went, at or under a failed path that does not exist, and at or under any other failed path
// whose own path no longer exists (what a partial removal took: no ghosts left to fail again).
// Paths compare with single separators. An item whose path text is not exact (not deletable)
// stays when its text only equals such a path, or when that path's text holds U+FFFD, and an
// item whose own text holds U+FFFD is not looked up: the file it stands for may still be there.
// Nothing to drop, nothing written.
PrunedResults prune_deleted(scan_cache::AppScanState& state, const models::DeleteResult& result);

}  // namespace brindle::commands
