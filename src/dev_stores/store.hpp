#pragma once

// The interface every package store implements, and the order stores show their entries in.
//
// How a store is written (one class per tool under `stores/`, holding no data):
// - `detect(home)` joins the tool's fixed candidate folders to the home directory, in its fixed
//   order, and keeps those that exist with links followed (`inventory::exists`); each becomes a
//   `StoreRoot` with the store's kind, label and description. It never fails.
// - `inventory(root)` decides which paths become entries and what they are named, and makes
//   every entry with `inventory::build_entry` (size, time, age verdict, reason, stable id).
//   Listing goes through `inventory::child_dirs`, `inventory::children_as_entries` and
//   `inventory::sized_subdir_entries`; none of them fails, so most stores never return an error.
// - `recommend(entries)` re-judges or renames entries (`inventory::with_verdict`) and ends with
//   `sort_recommended`; the default only sorts. It never touches the file system.
// - `classify` is shared by all stores: the entry's own verdict.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "dev_stores/types.hpp"
#include "models/enums.hpp"
#include "models/maintenance.hpp"
#include "models/stores.hpp"

namespace brindle::dev_stores {

// What an inventory gives: the root's entries, or an error text that ends that root's
// inventory.
using InventoryResult = std::expected<std::vector<models::StoreEntry>, std::string>;

// A package store: stateless, safe to use from any number of threads at once.
class DevStore {
  public:
    virtual ~DevStore() = default;

    // The store's kind, equal to its position in `all_stores`.
    virtual models::StoreKind kind() const = 0;

    // The store's folders under `home` that exist, in the store's own order; never fails.
    virtual std::vector<StoreRoot> detect(const std::filesystem::path& home) const = 0;

    // The entries of one of the store's roots, each made by `inventory::build_entry`.
    virtual InventoryResult inventory(const StoreRoot& root) const = 0;

    // The verdict the entry already carries, unchanged; the same for every store.
    virtual models::Verdict classify(const models::StoreEntry& entry) const;

    // A new list of the classified entries of one root in the order to show them. The default
    // copies them unchanged and applies `sort_recommended`.
    virtual std::vector<models::StoreEntry> recommend(
        std::span<const models::StoreEntry> entries) const;

    // The tool's own cache-cleaning commands that may be offered; none by default.
    virtual std::vector<models::MaintenanceCommand> maintenance_commands() const;
};

// Sorts stably by verdict (Remove, Review, Keep), then by `size_bytes` descending; equal entries
// keep their order. Every store's `recommend` ends with this order.
void sort_recommended(std::vector<models::StoreEntry>& entries);

}  // namespace brindle::dev_stores
