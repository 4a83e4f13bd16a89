/*
 * Models pnpm's folders under home. Detect tells store homes apart from cache folders, inventory
 * turns a root's store versions, Node runtimes and global packages into entries, and recommend
 * renames and judges those entries. Recommend sees only the entries, so it recognizes them by path
 * text and by the name prefixes that inventory gave ("pnpm store ", "Node ", "global "). Changing
 * a prefix or a folder name on one side breaks the match on the other.
 */
#include "dev_stores/stores/pnpm.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dev_stores/inventory.hpp"
#include "dev_stores/maintenance.hpp"
#include "dev_stores/policy.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/clock.hpp"

namespace brindle::dev_stores::stores::pnpm {

namespace fs = std::filesystem;
using models::StoreEntry;
using models::Verdict;

namespace {

constexpr std::string_view kStoreDescription =
    "pnpm store, global packages, and managed Node versions.";
constexpr std::string_view kCacheDescription =
    "pnpm metadata and dlx cache. Safe to clear; pnpm re-downloads as needed.";

// From this many packages on, the global folder is shown as one entry.
constexpr std::size_t kGlobalAsOneFrom = 9;

// One entry per path named `prefix` + its folder name, whatever its size.
void append_named(std::vector<StoreEntry>& entries, const std::vector<fs::path>& dirs,
                  std::string_view prefix) {
    // Each directory is named by joining the prefix and its folder name: prefix "Node " and
    // `nodejs/20.1.0` give "Node 20.1.0".
    for (const fs::path& dir : dirs)
        entries.push_back(inventory::build_entry(
            models::StoreKind::Pnpm, std::string(prefix) + inventory::folder_name(dir), dir));
}

// A plain substring test, used for all of the path matching below.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The last component of an entry's path: a store layout, Node version or cache folder name.
std::string_view version_text(const StoreEntry& entry) {
    // A path with no last component gives an empty view, so a name built from it ends in a bare
    // space.
    return paths::last_component(entry.path).value_or(std::string_view{});
}

bool is_store_entry(const StoreEntry& entry) {
    // Either test is enough on its own. The path test catches versions under `store/`. The name
    // test catches the standalone `.pnpm-store` versions, whose paths lack "/store/", and the
    // single "pnpm store cache" entry, whose path ends in `store` with no trailing separator.
    return contains(entry.path, "/store/") || entry.name.starts_with("pnpm store");
}

bool is_node_entry(const StoreEntry& entry) {
    // Node runtimes are recognized by their `nodejs` parent or by the "Node " name that inventory
    // gives them.
    return contains(entry.path, "/nodejs/") || entry.name.starts_with("Node ");
}

// The path of the most recently modified entry that `matches` (no time counts as 0; on equal
// times the later one), none when nothing matches.
template <typename Match>
std::optional<std::string> newest_path(std::span<const StoreEntry> entries, Match matches) {
    // Worked example: times 100, none and 100 pick the third entry, and two entries with no time
    // pick the second. Any entry with a time beats an entry without one.
    const StoreEntry* newest = nullptr;
    for (const StoreEntry& entry : entries) {
        if (!matches(entry)) continue;
        if (!newest || entry.last_modified.value_or(0) >= newest->last_modified.value_or(0))
            newest = &entry;
    }
    if (!newest) return std::nullopt;
    return newest->path;
}

}  // namespace

bool is_cache_root(const fs::path& path) {
    fs::path folder = path;
    // A trailing separator leaves an empty filename, so the parent path is used instead:
    // `/h/.cache/pnpm/` is judged as `/h/.cache/pnpm`.
    if (!folder.has_filename()) folder = folder.parent_path();
    if (!folder.has_parent_path() || folder.filename().native() != "pnpm") return false;
    // The leading slash in each suffix requires a separator before the folder name, so a parent
    // ending in `x.cache` does not count.
    const std::string parent = paths::path_text(folder.parent_path().native());
    return parent.ends_with("/Library/Caches") || parent.ends_with("/.cache");
}

models::StoreKind PnpmStore::kind() const { return models::StoreKind::Pnpm; }

std::vector<StoreRoot> PnpmStore::detect(const fs::path& home) const {
    // Each candidate that exists gives its own "pnpm" root, so one home can yield several roots,
    // in this order.
    static constexpr std::string_view kCandidates[] = {
        "Library/pnpm", ".local/share/pnpm", ".pnpm-store", "Library/Caches/pnpm", ".cache/pnpm",
    };
    std::vector<StoreRoot> roots;
    for (std::string_view candidate : kCandidates) {
        fs::path folder = home / candidate;
        if (!inventory::exists(folder)) continue;
        // This is worked out before the move below empties `folder`.
        const bool cache = is_cache_root(folder);
        roots.push_back(StoreRoot{std::move(folder), "pnpm",
                                  std::string(cache ? kCacheDescription : kStoreDescription),
                                  models::StoreKind::Pnpm});
    }
    return roots;
}

InventoryResult PnpmStore::inventory(const StoreRoot& root) const {
    constexpr auto kKind = models::StoreKind::Pnpm;
    std::vector<StoreEntry> entries;

    const fs::path store = root.path / "store";
    if (inventory::is_directory(store)) {
        // A store with no version subfolders becomes one entry. Otherwise there is one entry per
        // version, for example `store/v3` as "pnpm store v3", empty or not.
        const std::vector<fs::path> versions = inventory::child_dirs(store);
        if (versions.empty())
            entries.push_back(inventory::build_entry(kKind, "pnpm store cache", store));
        else
            append_named(entries, versions, "pnpm store ");
    } else if (paths::last_component(root.path.native()) == ".pnpm-store") {
        // A standalone store keeps its versions directly in the root.
        auto versions = inventory::sized_subdir_entries(kKind, root.path, "pnpm store ");
        // The standalone store's version entries are appended whole. Unlike the nested store's
        // versions, these come through the helper that skips empty folders.
        std::ranges::move(versions, std::back_inserter(entries));
    }

    const fs::path nodejs = root.path / "nodejs";
    if (inventory::is_directory(nodejs))
        append_named(entries, inventory::child_dirs(nodejs), "Node ");

    const fs::path global = root.path / "global";
    if (inventory::is_directory(global)) {
        const std::vector<fs::path> packages = inventory::child_dirs(global);
        // Eight packages are listed one by one; nine or more collapse into one "pnpm global
        // packages" entry measured over the whole folder.
        if (packages.size() >= kGlobalAsOneFrom)
            entries.push_back(inventory::build_entry(kKind, "pnpm global packages", global));
        else
            append_named(entries, packages, "global ");
    }

    // The subfolder fallback is limited to cache roots. A store home without `store`, `nodejs` or
    // `global` folders gives no entries.
    if (entries.empty() && is_cache_root(root.path))
        entries = inventory::sized_subdir_entries(kKind, root.path);
    return entries;
}

std::vector<StoreEntry> PnpmStore::recommend(std::span<const StoreEntry> entries) const {
    // The active store and Node runtime are chosen over every entry passed in, so a narrower span
    // can change which one counts as active.
    const std::optional<std::string> active_store = newest_path(entries, is_store_entry);
    const std::optional<std::string> active_node = newest_path(entries, is_node_entry);
    // A single clock reading serves every entry, so the age test uses the same moment throughout
    // one call.
    const std::int64_t now = platform::now_unix_seconds();

    std::vector<StoreEntry> shown;
    shown.reserve(entries.size());
    for (const StoreEntry& source : entries) {
        StoreEntry entry = source;
        const std::string version(version_text(entry));
        if (is_store_entry(entry)) {
            if (entry.path == active_store) {
                entry.name = "Active store " + version;
                entry = inventory::with_verdict(
                    std::move(entry), Verdict::Keep,
                    "Current pnpm store layout; leave this unless you migrate.");
            } else {
                entry.name = "Unused store " + version;
                // An entry counts as recent when it was modified less than
                // `policy::kRemoveAfterSeconds` ago. An entry without a time is never recent, so
                // an unused store with no time goes straight to Remove.
                const bool recent =
                    entry.last_modified && now - *entry.last_modified < policy::kRemoveAfterSeconds;
                entry = inventory::with_verdict(
                    std::move(entry), recent ? Verdict::Review : Verdict::Remove,
                    "Older pnpm store format. Safe to prune if no project still uses it.");
            }
        } else if (is_node_entry(entry)) {
            // Unlike older stores, older Node runtimes get Remove whatever their age.
            if (entry.path == active_node) {
                entry.name = "Active Node " + version;
                entry = inventory::with_verdict(std::move(entry), Verdict::Keep,
                                                "Newest Node version managed by pnpm.");
            } else {
                entry.name = "Older Node " + version;
                entry =
                    inventory::with_verdict(std::move(entry), Verdict::Remove,
                                            "Older Node runtime; pnpm can reinstall if needed.");
            }
        } else if (contains(entry.path, "/global")) {
            // Only the name changes here. Repeated "global " prefixes are all stripped, so "global
            // global x" becomes "Global x". The one-entry folder, named otherwise by inventory,
            // becomes "Global packages".
            std::string_view name = entry.name;
            if (name.starts_with("global ")) {
                while (name.starts_with("global ")) name.remove_prefix(7);
                entry.name = "Global " + std::string(name);
            } else {
                entry.name = "Global packages";
            }
        } else if (contains(entry.path, "/Caches/pnpm/") || contains(entry.path, "/.cache/pnpm/")) {
            // Of the cache subfolders, only `dlx`, `v11` and those starting with "metadata" are
            // renamed and judged. The others keep their inventory name and verdict.
            if (version == "dlx") {
                entry.name = "pnpm dlx cache";
                entry = inventory::with_verdict(
                    std::move(entry), Verdict::Remove,
                    "One-off pnpm dlx packages. Safe to clear; re-downloaded on next run.");
            } else if (version == "v11" || version.starts_with("metadata")) {
                entry.name = "pnpm metadata cache (" + version + ")";
                entry = inventory::with_verdict(
                    std::move(entry), Verdict::Review,
                    "Registry metadata cache. Safe to clear; pnpm re-fetches as needed.");
            }
        }
        // Every entry is passed on, whether or not a branch above changed it.
        shown.push_back(std::move(entry));
    }
    sort_recommended(shown);
    return shown;
}

std::vector<models::MaintenanceCommand> PnpmStore::maintenance_commands() const {
    return maintenance::table_commands(models::StoreKind::Pnpm);
}

}  // namespace brindle::dev_stores::stores::pnpm
