#include "scan_cache/scan_cache.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "paths/components.hpp"
#include "platform/clock.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "scan_cache/replace.hpp"
#include "scan_cache/store.hpp"
#include "scanner/summary.hpp"

namespace brindle::scan_cache {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// How the start-up check spreads its look-ups: a thread for at least this many paths, and no
// more threads than this.
constexpr std::size_t kPathsPerThread = 2048;
constexpr std::size_t kMaxLookUpThreads = 4;

// The rest of a change, with `items` held by the caller: summary, time, file.
std::expected<Results, std::string> commit(AppScanState& state,
                                           const std::vector<models::ScanItem>& items,
                                           models::ScanSummary summary, ScanTime time) {
    *state.summary.lock() = summary;
    std::int64_t scanned_at = 0;
    {
        auto held = state.scanned_at.lock();
        // The file system's clock: whatever changes after the stamp (a link put in a folder's
        // place) carries a change time at or after it.
        if (time == ScanTime::Stamp || !*held) *held = platform::file_clock_unix_seconds();
        scanned_at = **held;
    }
    ScanCacheStore store{kStoreVersion, scanned_at, items, std::move(summary)};
    if (auto written = write_store(store); !written) return std::unexpected(written.error());
    // After the results, so that the record on disk is never of a later scan than they are.
    if (auto written = write_place_record(); !written) return std::unexpected(written.error());
    return Results{std::move(store.items), std::move(store.summary)};
}

}  // namespace

std::expected<std::optional<Results>, std::string> update_items(AppScanState& state,
                                                                const ItemsChange& change,
                                                                ScanTime time) {
    auto items = state.items.lock();
    if (!change(*items)) return std::nullopt;
    auto results = commit(state, *items, scanner::summarize_items(*items), time);
    if (!results) return std::unexpected(std::move(results.error()));
    return std::move(*results);
}

Replaced replace_item(AppScanState& state, std::string_view id,
                      std::vector<models::ScanItem> found) {
    auto items = state.items.lock();
    const auto held = std::ranges::find(*items, id, &models::ScanItem::id);
    Replaced replaced{true, std::nullopt};
    if (held == items->end()) {
        if (found.empty())
            replaced.changed = false;
        else
            items->push_back(std::move(found.front()));
    } else if (found.empty()) {
        items->erase(held);
    } else if (*held == found.front()) {
        replaced.changed = false;
    } else {
        *held = std::move(found.front());
    }
    if (!replaced.changed) {
        if (auto written = write_place_record(); !written)
            replaced.write_error = std::move(written.error());
    } else if (auto results =
                   commit(state, *items, scanner::summarize_items(*items), ScanTime::Keep);
               !results) {
        replaced.write_error = std::move(results.error());
    }
    return replaced;
}

std::expected<void, std::string> persist_scan(AppScanState& state,
                                              std::vector<models::ScanItem> items,
                                              const models::ScanSummary& summary) {
    auto held = state.items.lock();
    *held = std::move(items);
    if (auto results = commit(state, *held, summary, ScanTime::Stamp); !results) {
        return std::unexpected(std::move(results.error()));
    }
    return {};
}

std::expected<models::ScanSummary, std::string> prune_items(AppScanState& state,
                                                            std::span<const std::string> item_paths,
                                                            std::span<const std::string> ids) {
    const std::unordered_set<std::string_view> path_set(item_paths.begin(), item_paths.end());
    const std::unordered_set<std::string_view> id_set(ids.begin(), ids.end());
    auto results = update_items(
        state,
        [&](std::vector<models::ScanItem>& items) {
            std::erase_if(items, [&](const models::ScanItem& item) {
                return path_set.contains(item.path) || id_set.contains(item.id);
            });
            return true;
        },
        ScanTime::Keep);
    if (!results) return std::unexpected(std::move(results.error()));
    return std::move((*results)->summary);
}

std::expected<Results, std::string> merge_category_scoped(AppScanState& state,
                                                          models::Category category,
                                                          std::vector<models::ScanItem> new_items,
                                                          scanner::ScopeList scope) {
    const std::filesystem::path home = platform::home_dir().value_or(std::filesystem::path());
    // One item per path within the category: a scoped scan can report a path that lies outside
    // its scope (the Downloads pass looks at the whole folder), and its item then takes the old
    // one's place.
    std::unordered_set<std::string> new_paths;
    for (const auto& item : new_items) new_paths.insert(paths::with_single_separators(item.path));
    auto results = update_items(
        state,
        [&](std::vector<models::ScanItem>& items) {
            std::erase_if(items, [&](const models::ScanItem& item) {
                return scoped_scan_replaces(category, scope, item, home) ||
                       (item.category == category &&
                        new_paths.contains(paths::with_single_separators(item.path)));
            });
            // Checked under the lock: a deletion removes its paths before it prunes them, so a
            // path still here is either not being deleted or will be pruned after this merge.
            for (auto& item : new_items) {
                if (!path_vanished(item.path)) items.push_back(std::move(item));
            }
            return true;
        },
        ScanTime::Stamp);
    if (!results) return std::unexpected(std::move(results.error()));
    return std::move(**results);
}

ScanStart begin_category_scan(AppScanState& state, models::Category category,
                              scanner::ScopeList scope) {
    const std::filesystem::path home = platform::home_dir().value_or(std::filesystem::path());
    ScanStart start;
    auto items = state.items.lock();
    for (const auto& item : *items)
        if (item.category == category) start.previous.push_back(item);
    std::erase_if(*items, [&](const models::ScanItem& item) {
        return scoped_scan_replaces(category, scope, item, home);
    });
    for (const auto& item : *items)
        if (item.category == category) start.kept.push_back(item);
    start.summary = scanner::summarize_items(*items);
    *state.summary.lock() = start.summary;
    return start;
}

bool path_vanished(const std::string& path) {
    if (path.find(kReplacementCharacter) != std::string::npos) return false;
    // A NUL byte would cut the text short: such a path is never taken for gone.
    if (path.find('\0') != std::string::npos) return false;
    return platform::is_missing(path.c_str());
}

std::expected<std::size_t, std::string> drop_vanished_items(AppScanState& state) {
    std::vector<std::string> paths;
    {
        const auto items = state.items.lock();
        paths.reserve(items->size());
        for (const auto& item : *items) paths.push_back(item.path);
    }
    // Looked up by a few threads at once: each look-up mostly waits on the file system, and a
    // start with tens of thousands of items must not keep the window waiting.
    std::vector<char> vanished(paths.size(), 0);
    auto look_up = [&](std::size_t first, std::size_t stride) {
        for (std::size_t i = first; i < paths.size(); i += stride)
            vanished[i] = path_vanished(paths[i]);
    };
    const std::size_t threads =
        paths.size() < kPathsPerThread
            ? 1
            : std::min<std::size_t>({kMaxLookUpThreads, paths.size() / kPathsPerThread,
                                     std::max(1u, std::thread::hardware_concurrency())});
    std::size_t started = 1;
    {
        std::vector<std::jthread> helpers;
        try {
            for (; started < threads; ++started) helpers.emplace_back(look_up, started, threads);
        } catch (const std::system_error&) {
            // Fewer threads than hoped: the calling thread takes the rest.
        }
        for (std::size_t i = started; i < threads; ++i) look_up(i, threads);
        look_up(0, threads);
    }
    std::unordered_set<std::string> gone;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (vanished[i]) gone.insert(std::move(paths[i]));
    if (gone.empty()) return 0;
    std::size_t dropped = 0;
    auto results = update_items(
        state,
        [&](std::vector<models::ScanItem>& items) {
            dropped = std::erase_if(
                items, [&](const models::ScanItem& item) { return gone.contains(item.path); });
            return dropped > 0;
        },
        ScanTime::Keep);
    if (!results) return std::unexpected(std::move(results.error()));
    return dropped;
}

models::ScanSummary refresh_summary(AppScanState& state) {
    auto items = state.items.lock();
    auto summary = scanner::summarize_items(*items);
    *state.summary.lock() = summary;
    return summary;
}

std::optional<models::CachedScan> snapshot(AppScanState& state) {
    auto items = state.items.lock();
    models::CachedScan cached;
    {
        auto summary = state.summary.lock();
        if (!*summary) return std::nullopt;
        cached.summary = **summary;
    }
    {
        auto scanned_at = state.scanned_at.lock();
        if (!*scanned_at) return std::nullopt;
        cached.scanned_at = **scanned_at;
    }
    cached.items = *items;
    return cached;
}

}  // namespace brindle::scan_cache
