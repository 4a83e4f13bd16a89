#include "dev_stores/lifecycle.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "dev_stores/cache.hpp"
#include "dev_stores/inventory.hpp"
#include "dev_stores/listing.hpp"
#include "dev_stores/registry.hpp"
#include "events/sink.hpp"
#include "models/events.hpp"
#include "models/json.hpp"
#include "paths/app_data_dir.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scanner/summary.hpp"
#include "scanner/util.hpp"

namespace brindle::dev_stores {

namespace fs = std::filesystem;
using models::ScanItem;
using models::StoreEntriesResult;
using models::Verdict;

namespace {

constexpr std::string_view kNoHome = "Could not resolve user home directory.";
constexpr std::string_view kNoStore = "No developer store registered for ";
constexpr std::string_view kWarmRootFailed = "warm inventory ";
constexpr std::string_view kWarmupFailed = "warm store inventories: ";

constexpr std::string_view kInventoryUpdatedEvent = "store_inventory_updated";
constexpr std::string_view kItemFoundEvent = "scan_item_found";
constexpr std::string_view kListingUpdatedEvent = "folder_listing_updated";

void print_error_line(std::string line) {
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

std::string root_text(const StoreRoot& root) { return paths::path_text(root.path.native()); }

std::uint64_t count_remove(std::span<const models::StoreEntry> entries) {
    return static_cast<std::uint64_t>(
        std::ranges::count(entries, Verdict::Remove, &models::StoreEntry::verdict));
}

void emit_inventory(events::EventSink& sink, std::string path, StoreEntriesResult result) {
    sink.emit(kInventoryUpdatedEvent,
              models::to_json(models::StoreInventoryUpdated{std::move(path), std::move(result)}));
}

// The held summary, else that of the items, taken one lock at a time.
models::ScanSummary current_summary(scan_cache::AppScanState& state) {
    {
        auto summary = state.summary.lock();
        if (*summary) return **summary;
    }
    auto items = state.items.lock();
    return scanner::summarize_items(*items);
}

// Whether a deleted path is the item's folder or lies in it, as plain text.
bool owns(std::string_view item_path, std::string_view deleted) {
    if (deleted == item_path) return true;
    std::string_view folder = item_path;
    while (folder.ends_with('/')) folder.remove_suffix(1);
    return deleted.size() > folder.size() && deleted.starts_with(folder) &&
           deleted[folder.size()] == '/';
}

bool still_there(const std::string& path) {
    return platform::file_stat(fs::path(path), /*follow_links=*/false).has_value();
}

struct Owner {
    ScanItem item;
    std::vector<std::string> gone_paths;
    // Deleted paths still on disk: a folder whose loose files alone were deleted.
    bool any_path_left = false;
};

// What one owner's handling gives back.
struct OwnerOutcome {
    std::vector<models::StoreEntry> remaining;
    std::optional<ScanItem> parent;
    // None when the results did not change.
    std::optional<models::ScanSummary> summary;
};

std::expected<OwnerOutcome, std::string> prune_owner(scan_cache::AppScanState& state,
                                                     const Owner& owner) {
    const ScanItem& item = owner.item;
    const models::StoreKind kind = item.store_kind.value_or(models::StoreKind::Npm);
    auto remaining = cache::remove_paths(kind, item.path, owner.gone_paths);
    if (!remaining) return std::unexpected(std::move(remaining.error()));

    const fs::path folder(item.path);
    const std::uint64_t size =
        inventory::exists(folder) ? scanner::util::dir_size_cached(folder).bytes : 0;
    if (size == 0) {
        if (auto cleared = cache::clear_root(kind, item.path); !cleared)
            return std::unexpected(std::move(cleared.error()));
        const std::string item_paths[] = {item.path};
        const std::string ids[] = {item.id};
        auto summary = scan_cache::prune_items(state, item_paths, ids);
        if (!summary) return std::unexpected(std::move(summary.error()));
        return OwnerOutcome{{}, std::nullopt, std::move(*summary)};
    }

    if (owner.any_path_left) {
        if (auto cleared = cache::clear_root(kind, item.path); !cleared)
            return std::unexpected(std::move(cleared.error()));
    }
    std::optional<ScanItem> updated;
    auto results = scan_cache::update_items(
        state,
        [&](std::vector<ScanItem>& items) {
            for (ScanItem& held : items) {
                if (held.id != item.id && held.path != item.path) continue;
                held.size_bytes = size;
                updated = held;
                return true;
            }
            return false;
        },
        scan_cache::ScanTime::Stamp);
    if (!results) return std::unexpected(std::move(results.error()));
    OwnerOutcome outcome{std::move(*remaining), std::move(updated), std::nullopt};
    if (*results) outcome.summary = std::move((*results)->summary);
    return outcome;
}

// Clears every cached root whose key is one of `paths`, in every store kind.
std::expected<void, std::string> clear_cached_roots(std::span<const std::string> paths) {
    for (const auto& store : all_stores()) {
        auto cached = cache::read_kind(store->kind());
        if (!cached) return std::unexpected(std::move(cached.error()));
        for (const std::string& path : paths) {
            if (!cached->roots.contains(path)) continue;
            if (auto cleared = cache::clear_root(store->kind(), path); !cleared)
                return std::unexpected(std::move(cleared.error()));
        }
    }
    return {};
}

// The first result item at `text`, as it stands before the root is measured.
std::optional<ScanItem> item_at(scan_cache::AppScanState& state, const std::string& text) {
    auto items = state.items.lock();
    auto found = std::ranges::find(*items, text, &ScanItem::path);
    if (found == items->end()) return std::nullopt;
    return *found;
}

// Gives `seen`, the item at the root's text, the root's new size and persists the results;
// sends the item once that succeeded.
void refresh_item_size(events::EventSink& sink, scan_cache::AppScanState& state,
                       const StoreRoot& root, const ScanItem& seen) {
    const std::uint64_t size = scanner::util::dir_size_cached(root.path).bytes;
    std::optional<ScanItem> updated;
    auto results = scan_cache::update_items(
        state,
        [&](std::vector<ScanItem>& items) {
            auto found = std::ranges::find(items, seen.path, &ScanItem::path);
            // Another writer (a prune after a deletion, a merge) changed the item while the root
            // was walked; its value may be newer than this walk, so it stands.
            if (found == items.end() || *found != seen) return false;
            found->size_bytes = size;
            updated = *found;
            return true;
        },
        scan_cache::ScanTime::Stamp);
    if (results && *results && updated) sink.emit(kItemFoundEvent, models::to_json(*updated));
}

void refresh_listings(events::EventSink& sink,
                      std::span<const std::filesystem::path> changed_paths) {
    auto keys = cache::cached_folder_paths();
    if (!keys) return;
    for (const std::string& key : *keys) {
        if (!scanner::util::path_touches_any(fs::path(key), changed_paths)) continue;
        auto listing = walk_listing(fs::path(key));
        if (!listing) continue;
        if (!cache::save_folder(key, *listing)) continue;
        sink.emit(kListingUpdatedEvent,
                  models::to_json(models::FolderListingUpdated{key, std::move(*listing)}));
    }
}

// Whether a stored inventory can be served as it is: older builds stored an entry whose path is
// not UTF-8 as deletable, under a text that may name another file. Such a text cannot be told
// from a real U+FFFD, so an inventory with a deletable entry holding one is built again. So is one
// with an entry to browse that is a link (sized as its target by older builds, or swapped since).
bool made_by_this_build(const StoreEntriesResult& result) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    return std::ranges::none_of(result.entries, [&](const models::StoreEntry& entry) {
        if (entry.is_deletable && entry.path.find(kReplacement) != std::string::npos) return true;
        if (!entry.has_children) return false;
        const auto stat = platform::file_stat(fs::path(entry.path), /*follow_links=*/false);
        return stat && stat->type == platform::FileType::Symlink;
    });
}

}  // namespace

std::expected<StoreEntriesResult, std::string> finish_inventory(
    const DevStore& store, const StoreRoot& root, const std::optional<fs::path>& data_dir) {
    auto entries = store.inventory(root);
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (models::StoreEntry& entry : *entries) {
        entry.verdict = store.classify(entry);
        entry.is_deletable = entry.verdict != Verdict::Keep && entry.path_exact;
    }

    StoreEntriesResult result;
    result.entries = store.recommend(*entries);
    const std::uint64_t remove_total = count_remove(result.entries);
    if (result.entries.size() >= kInventoryCap) {
        result.truncated = result.entries.size() > kInventoryCap;
        result.entries.resize(kInventoryCap);
    }
    const std::uint64_t remove_kept = count_remove(result.entries);
    result.hidden_remove = remove_total > remove_kept ? remove_total - remove_kept : 0;

    if (auto saved = cache::save_result(root.kind, root_text(root), result, data_dir); !saved)
        return std::unexpected(std::move(saved.error()));
    return result;
}

std::expected<StoreEntriesResult, std::string> list_entries_for_path(std::string_view path) {
    const auto home = platform::home_dir();
    if (!home) return std::unexpected(std::string(kNoHome));
    const auto wanted = paths::components(path);
    for (const auto& store : all_stores()) {
        for (const StoreRoot& root : store->detect(*home)) {
            const std::string text = root_text(root);
            if (paths::components(text) != wanted) continue;
            auto cached = cache::load_result(root.kind, path);
            if (!cached) return std::unexpected(std::move(cached.error()));
            if (*cached && made_by_this_build(**cached)) return std::move(**cached);
            return finish_inventory(*store, root);
        }
    }
    return std::unexpected(std::string(kNoStore) + std::string(path));
}

std::expected<std::vector<WarmedInventory>, std::string> warm_all_inventories(
    const std::optional<fs::path>& given_home) {
    const auto home = given_home ? given_home : platform::home_dir();
    if (!home) return std::unexpected(std::string(kNoHome));
    const fs::path data_dir = paths::app_data_dir_in(*home);
    std::vector<WarmedInventory> warmed;
    for (const auto& store : all_stores()) {
        for (const StoreRoot& root : store->detect(*home)) {
            std::string text = root_text(root);
            auto result = finish_inventory(*store, root, data_dir);
            if (result)
                warmed.emplace_back(std::move(text), std::move(*result));
            else
                print_error_line(std::string(kWarmRootFailed) + text + ": " + result.error());
        }
    }
    return warmed;
}

void run_inventory_warmup(events::EventSink& sink, const std::optional<fs::path>& home) {
    auto warmed = warm_all_inventories(home);
    if (!warmed) {
        print_error_line(std::string(kWarmupFailed) + warmed.error());
        return;
    }
    for (auto& [path, result] : *warmed) emit_inventory(sink, std::move(path), std::move(result));
}

bool spawn_inventory_warmup(std::shared_ptr<events::EventSink> sink,
                            const platform::ThreadStarter& start) {
    std::optional<fs::path> home = platform::home_dir();
    if (!home) {
        print_error_line(std::string(kWarmupFailed) + std::string(kNoHome));
        return false;
    }
    auto started = start([sink = std::move(sink), home = std::move(*home)] {
        // A warm-up only saves work for later requests; it must never end the process.
        try {
            run_inventory_warmup(*sink, home);
        } catch (const std::exception& error) {
            print_error_line(std::string(kWarmupFailed) + error.what());
        }
    });
    if (!started) print_error_line(std::string(kWarmupFailed) + started.error());
    return started.has_value();
}

void refresh_for_changed_paths(events::EventSink& sink, scan_cache::AppScanState& state,
                               std::span<const std::filesystem::path> changed_paths) {
    const auto home = platform::home_dir();
    if (!home) return;
    std::unordered_set<std::string> handled;
    for (const auto& store : all_stores()) {
        for (const StoreRoot& root : store->detect(*home)) {
            if (!scanner::util::path_touches_any(root.path, changed_paths)) continue;
            std::string text = root_text(root);
            if (!handled.insert(text).second) continue;
            // Taken before the walks, so that any change made to the item during them is seen.
            const std::optional<ScanItem> seen = item_at(state, text);
            if (auto result = finish_inventory(*store, root))
                emit_inventory(sink, text, std::move(*result));
            // A root the results do not show is not walked for its size.
            if (seen) refresh_item_size(sink, state, root, *seen);
        }
    }
    refresh_listings(sink, changed_paths);
}

std::expected<models::PruneStoreResult, std::string> prune_entries_after_delete(
    scan_cache::AppScanState& state, std::span<const std::string> deleted_paths) {
    if (auto dropped = cache::invalidate_folders_for(deleted_paths); !dropped)
        return std::unexpected(std::move(dropped.error()));
    if (deleted_paths.empty())
        return models::PruneStoreResult{{}, std::nullopt, current_summary(state)};

    // Asked before the items lock is taken, which must not wait on the disk.
    std::vector<bool> left(deleted_paths.size());
    for (std::size_t i = 0; i < deleted_paths.size(); ++i) left[i] = still_there(deleted_paths[i]);

    std::vector<Owner> owners;
    std::vector<bool> claimed(deleted_paths.size(), false);
    {
        auto items = state.items.lock();
        for (const ScanItem& item : *items) {
            if (item.category != models::Category::DevStores) continue;
            Owner owner{item, {}, false};
            bool owns_any = false;
            for (std::size_t i = 0; i < deleted_paths.size(); ++i) {
                if (!owns(item.path, deleted_paths[i])) continue;
                owns_any = true;
                claimed[i] = true;
                if (left[i])
                    owner.any_path_left = true;
                else
                    owner.gone_paths.push_back(deleted_paths[i]);
            }
            if (owns_any) owners.push_back(std::move(owner));
        }
    }

    // The deletion command usually pruned a deleted store folder's item already; its cached
    // inventory would otherwise outlive it.
    std::vector<std::string> unowned;
    for (std::size_t i = 0; i < deleted_paths.size(); ++i)
        if (!claimed[i]) unowned.push_back(deleted_paths[i]);
    if (!unowned.empty()) {
        if (auto cleared = clear_cached_roots(unowned); !cleared)
            return std::unexpected(std::move(cleared.error()));
    }

    models::PruneStoreResult result;
    std::optional<models::ScanSummary> summary;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        auto outcome = prune_owner(state, owners[i]);
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        if (i == 0) {
            result.remaining = std::move(outcome->remaining);
            result.parent = std::move(outcome->parent);
        }
        if (outcome->summary) summary = std::move(outcome->summary);
    }
    result.summary = summary ? std::move(*summary) : current_summary(state);
    return result;
}

}  // namespace brindle::dev_stores
