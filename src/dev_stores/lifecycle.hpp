#pragma once

// The life of a store folder's inventory: built on first request and cached (dev_stores/cache),
// served from the cache with no age check, rebuilt after a change or a full DevStores scan, and
// cut down after a deletion. Changes of the shared results go through
// `scan_cache::update_items` and `scan_cache::prune_items`, so a size update never loses another
// writer's change; sizes are measured before those calls, never under their lock.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dev_stores/store.hpp"
#include "dev_stores/types.hpp"
#include "models/stores.hpp"
#include "platform/runtime.hpp"
#include "scan_cache/state.hpp"

namespace brindle::events {
class EventSink;
}

namespace brindle::dev_stores {

// The most entries an inventory keeps; what lies beyond is only counted.
inline constexpr std::size_t kInventoryCap = 80;

// One root's text (its cache key) and its fresh inventory.
using WarmedInventory = std::pair<std::string, models::StoreEntriesResult>;

// Inventories `root` with `store`: each entry classified (deletable unless Keep), the list put in
// the store's recommended order and cut to `kInventoryCap` (`truncated` only when more were
// there, `hiddenRemove` the Remove entries cut off), then saved under the root's kind and path
// text, in the cache of `data_dir` when one is given (else of the current data directory).
// Fails with the store's error (nothing saved) or the cache's (the inventory is dropped).
std::expected<models::StoreEntriesResult, std::string> finish_inventory(
    const DevStore& store, const StoreRoot& root,
    const std::optional<std::filesystem::path>& data_dir = std::nullopt);

// The inventory of the detected root whose path equals `path` component by component (first in
// registry and detect order): the one cached under `path` exactly as given, whatever its age,
// else a fresh `finish_inventory`. Fails with "Could not resolve user home directory.", "No
// developer store registered for " + `path`, or the cache's or inventory's error. Safe to run
// on several threads at once.
std::expected<models::StoreEntriesResult, std::string> list_entries_for_path(std::string_view path);

// A fresh `finish_inventory` of every root of every store of `home` (the current home when none
// is given), in registry and detect order, empty and excluded ones too, cached in that home's
// data directory. A root that fails is left out with the line "warm inventory " + its text + ": "
// + error on standard error. Fails only with "Could not resolve user home directory.".
std::expected<std::vector<WarmedInventory>, std::string> warm_all_inventories(
    const std::optional<std::filesystem::path>& home = std::nullopt);

// The warm-up's work, on the calling thread: `warm_all_inventories` of `home`, then one
// "store_inventory_updated" per root in its order; on failure "warm store inventories: " + error
// on standard error and no events.
void run_inventory_warmup(events::EventSink& sink,
                          const std::optional<std::filesystem::path>& home = std::nullopt);

// Starts `run_inventory_warmup` on a thread of `start` (a detached one unless told otherwise),
// which keeps `sink` alive until it ends. The home is taken once, here on the calling thread:
// whatever the environment says meanwhile, the thread inventories and caches that home's stores.
// Without a home, or when the thread cannot start, it prints "warm store inventories: " + the
// cause on standard error and returns false; it never ends the process.
// Requires: `sink` is not null.
bool spawn_inventory_warmup(std::shared_ptr<events::EventSink> sink,
                            const platform::ThreadStarter& start = platform::start_detached_thread);

// Rebuilds what `changed_paths` touch (a root or cached folder at, under or above a changed
// path, by components). Per root, once per path text: `finish_inventory` and on success
// "store_inventory_updated"; then the root is measured and the first result item whose path is
// the root's text gets that size and is persisted, with "scan_item_found" once persisting
// succeeded; an item that another writer changed meanwhile keeps that writer's change. Then
// each touched cached folder listing is walked again, saved and sent as
// "folder_listing_updated". Failures skip their step silently; without a home nothing happens.
void refresh_for_changed_paths(events::EventSink& sink, scan_cache::AppScanState& state,
                               std::span<const std::filesystem::path> changed_paths);

// Takes deleted paths out of the cached listings, inventories and results. Each DevStores item
// owning a deleted path (equal to its path, or under it by text) is handled in item order: the
// deleted paths that are gone leave its cached inventory; one that still exists (loose files
// deleted) drops the inventory instead so the next request measures again. A root that no
// longer exists or measures 0 loses its inventory and its item; otherwise its item gets the new
// size. Unowned paths equal to a cached root key clear that root. `remaining` and `parent`
// answer for the first owner, `summary` is the final one; the first error stops and is the
// result, keeping what earlier steps changed.
std::expected<models::PruneStoreResult, std::string> prune_entries_after_delete(
    scan_cache::AppScanState& state, std::span<const std::string> deleted_paths);

}  // namespace brindle::dev_stores
