#include "commands/deletion.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "auto_scan/categories.hpp"
#include "auto_scan/coordinator.hpp"
#include "cleaner/delete_log.hpp"
#include "cleaner/empty_trash.hpp"
#include "cleaner/path_checks.hpp"
#include "cleaner/permanent.hpp"
#include "cleaner/trash.hpp"
#include "commands/args.hpp"
#include "commands/async.hpp"
#include "commands/deletion_scope.hpp"
#include "commands/reply.hpp"
#include "disk/monitor.hpp"
#include "models/json.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scanner/downloads.hpp"
#include "scanner/trash.hpp"

namespace brindle::commands {
namespace {

using models::DeleteResult;
using Worker = DeleteResult (*)(const std::vector<std::string>& paths,
                                const std::vector<std::string>& roots, bool dry_run,
                                events::EventSink& sink,
                                const std::vector<std::optional<std::int64_t>>& measured_at);

// What tells move_to_trash and delete_permanently apart.
struct PathDeletion {
    std::string_view command;
    std::string_view join_text;
    Worker worker;
    cleaner::DeleteMode mode;
    cleaner::DeleteMode dry_run_mode;
};

constexpr PathDeletion kToTrash{"move_to_trash",
                                "join trash task: ", cleaner::trash::move_paths_to_trash,
                                cleaner::DeleteMode::Trash, cleaner::DeleteMode::TrashDryRun};
constexpr PathDeletion kPermanently{
    "delete_permanently",
    "join permanent delete task: ", cleaner::permanent::delete_paths_permanently,
    cleaner::DeleteMode::Permanent, cleaner::DeleteMode::PermanentDryRun};

// One deletion's hold on the watch: its roots stay suppressed until `end`, or until the hold goes
// on whatever way out of the command (a throw included).
class Suppression {
  public:
    Suppression(std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator,
                std::span<const std::string> paths)
        : coordinator_(std::move(coordinator)),
          roots_(coordinator_->begin_delete_suppression(paths)) {}
    ~Suppression() { end(); }
    Suppression(const Suppression&) = delete;
    Suppression& operator=(const Suppression&) = delete;

    // The roots as they resolved before anything was removed: computed now, a deleted link would
    // no longer lead to the folder the watch reports.
    std::span<const std::filesystem::path> roots() const { return roots_; }

    void end() {
        if (ended_) return;
        ended_ = true;
        coordinator_->end_delete_suppression(roots_);
    }

  private:
    std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator_;
    std::vector<std::filesystem::path> roots_;
    bool ended_ = false;
};

// The categories a deletion's follow-up changed in ways the page cannot tell from the reply.
using Changed = std::vector<models::Category>;

void add_category(Changed& changed, models::Category category) {
    if (std::ranges::find(changed, category) == changed.end()) changed.push_back(category);
}

// Gives each item the size `size_of` tells for it (none: kept as it is), re-summarised and written
// when any changed; gives the categories of the items that changed.
std::expected<Changed, std::string> resize_items(
    scan_cache::AppScanState& state,
    const std::function<std::optional<std::uint64_t>(const models::ScanItem&)>& size_of) {
    Changed changed;
    auto updated = scan_cache::update_items(
        state,
        [&](std::vector<models::ScanItem>& items) {
            for (models::ScanItem& item : items) {
                const auto size = size_of(item);
                if (!size || item.size_bytes == *size) continue;
                item.size_bytes = *size;
                add_category(changed, item.category);
            }
            return !changed.empty();
        },
        scan_cache::ScanTime::Keep);
    if (!updated) return std::unexpected(std::move(updated.error()));
    return changed;
}

// Whether the failure `error` of `path` came after part of it went: a removal that stopped below
// it, or a move of a folder's entries one by one that stopped at one of them.
bool stopped_part_way(const std::string& path, std::string_view error) {
    if (error.starts_with(cleaner::permanent::kStoppedBelowText)) return true;
    // A folder emptied in place that kept what came since its measuring is part way too.
    std::string_view entry;
    for (std::string_view lead : {cleaner::trash::kStoppedAtEntryText, cleaner::kKeptText})
        if (error.starts_with(lead)) entry = error.substr(lead.size());
    return entry.size() > path.size() && entry.starts_with(path) && entry[path.size()] == '/';
}

// A deletion that stopped part way left less than the item said: each such path that is an
// item's path and still there is measured again (as the removal measures, what a retry would
// free) and the item given that size, each reached from the root the request gave it; one that
// cannot be reached so keeps its size. Measured with no lock held; a failed write is the error.
std::expected<Changed, std::string> measure_failed_items_again(scan_cache::AppScanState& state,
                                                               const DeleteResult& result,
                                                               std::span<const std::string> paths,
                                                               std::span<const std::string> roots) {
    std::unordered_set<std::string_view> failed;
    for (const auto& [path, error] : result.failed) {
        if (stopped_part_way(path, error)) failed.insert(path);
    }
    if (failed.empty()) return Changed{};
    std::vector<std::string> held;
    {
        const auto items = state.items.lock();
        for (const models::ScanItem& item : *items) {
            if (failed.contains(item.path)) held.push_back(item.path);
        }
    }
    std::unordered_map<std::string, std::uint64_t> sizes;
    for (std::string& path : held) {
        // One that is gone is the prune's.
        if (!platform::file_stat(path, /*follow_links=*/false)) continue;
        const auto at = std::find(paths.begin(), paths.end(), path);
        const std::size_t index = static_cast<std::size_t>(at - paths.begin());
        const auto size = cleaner::permanent::path_size(
            path, index < roots.size() ? roots[index] : std::string());
        if (size) sizes.emplace(std::move(path), *size);
    }
    if (sizes.empty()) return Changed{};
    return resize_items(state, [&](const models::ScanItem& item) -> std::optional<std::uint64_t> {
        const auto size = sizes.find(item.path);
        if (size == sizes.end()) return std::nullopt;
        return size->second;
    });
}

// The log line and the refresh that end every deletion that got that far.
platform::CommandResult log_and_refresh(const platform::AppHandle& app, cleaner::DeleteMode mode,
                                        const DeleteResult& result) {
    if (auto logged = cleaner::append_delete_log(mode, result.succeeded, result.bytes_freed);
        !logged)
        return std::unexpected(std::move(logged.error()));
    disk::apply_tray_disk_icon(app);
    return models::to_json(result);
}

// The one item that stands for the whole Trash.
constexpr std::string_view kTrashItemId = "trash-folder";

// The item `id` replaced by the one its scanner made again (`found`, at most one), in the old
// one's place: appended when there was none, dropped when the scan found nothing. Says whether
// the results changed.
std::expected<bool, std::string> replace_single_item(scan_cache::AppScanState& state,
                                                     std::string_view id,
                                                     std::vector<models::ScanItem> found) {
    auto updated = scan_cache::update_items(
        state,
        [&](std::vector<models::ScanItem>& items) {
            const auto held = std::ranges::find(items, id, &models::ScanItem::id);
            if (held == items.end()) {
                if (found.empty()) return false;
                items.push_back(std::move(found.front()));
            } else if (found.empty()) {
                items.erase(held);
            } else {
                if (*held == found.front()) return false;
                *held = std::move(found.front());
            }
            return true;
        },
        scan_cache::ScanTime::Keep);
    if (!updated) return std::unexpected(std::move(updated.error()));
    return updated->has_value();
}

// Whether the user has the Trash looked at: a new Trash item only where a scan would make one.
bool trash_enabled() {
    const auto enabled = auto_scan::read_enabled_categories();
    return enabled && std::ranges::find(*enabled, models::Category::Trash) != enabled->end();
}

// The Trash item made again as the Trash scan makes it, in the old one's place (appended when
// there was none and the Trash category is on, dropped when the scan finds nothing), so its row
// and the emptying's dialog name what the Trash holds. Measured with no lock held; says whether
// the item changed.
std::expected<bool, std::string> measure_trash_item(scan_cache::AppScanState& state) {
    const auto home = platform::home_dir();
    if (!home) return false;
    bool held_one = false;
    {
        const auto items = state.items.lock();
        held_one = std::ranges::find(*items, kTrashItemId, &models::ScanItem::id) != items->end();
    }
    if (!held_one && !trash_enabled()) return false;
    auto scanned = scanner::trash::scan_trash(*home, std::nullopt);
    if (!scanned) return false;
    return replace_single_item(state, kTrashItemId, std::move(*scanned));
}

// The item that stands for the whole Downloads folder.
constexpr std::string_view kDownloadsItemId = "downloads-folder";

// After a deletion of the Downloads item that left part of the folder (what came or changed
// since it was measured, or what could not go), the item made again as the Downloads scan makes
// it: its size and time, and the moment of its measuring, are then those of what is left, which
// a later deletion takes as shown. Says whether the item changed.
std::expected<bool, std::string> measure_downloads_item_again(scan_cache::AppScanState& state,
                                                              const DeleteResult& result) {
    std::optional<std::string> held;
    {
        const auto items = state.items.lock();
        const auto item = std::ranges::find(*items, kDownloadsItemId, &models::ScanItem::id);
        if (item != items->end()) held = item->path;
    }
    const auto home = platform::home_dir();
    if (!held || !home || std::ranges::none_of(result.failed, [&](const auto& failure) {
            return failure.first == *held && stopped_part_way(failure.first, failure.second);
        }))
        return false;
    auto scanned = scanner::downloads::scan_downloads(*home, std::nullopt);
    if (!scanned) return false;
    return replace_single_item(state, kDownloadsItemId, std::move(*scanned));
}

// Tells the page of each changed category as a drain's merge does: its items as held now and the
// summary.
void announce(platform::AppHandle sink, scan_cache::AppScanState& state, const Changed& changed) {
    if (changed.empty()) return;
    std::vector<models::CategoryMerged> merged;
    {
        const auto items = state.items.lock();
        const auto summary = state.summary.lock();
        for (models::Category category : changed) {
            models::CategoryMerged payload{category, {}, summary->value_or(models::ScanSummary{})};
            for (const models::ScanItem& item : *items)
                if (item.category == category) payload.items.push_back(item);
            merged.push_back(std::move(payload));
        }
    }
    for (const models::CategoryMerged& payload : merged)
        sink.emit("scan_merged", models::to_json(payload));
}

platform::CommandResult delete_paths(const PathDeletion& deletion, const platform::AppHandle& app,
                                     std::string_view args_json) {
    auto args = read_delete_paths(deletion.command, app, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    std::optional<Suppression> suppression;
    if (!args->dry_run) suppression.emplace(args->coordinator, args->paths);

    ScopedRequest scope = scope_to_results(*args->scan_state, args->paths);
    auto result =
        on_pool(app, deletion.join_text,
                [worker = deletion.worker, paths = scope.allowed, roots = scope.roots,
                 measured_at = scope.measured_at, dry_run = args->dry_run, sink = app]() mutable {
                    return worker(paths, roots, dry_run, sink, measured_at);
                });
    if (!result) return std::unexpected(std::move(result.error()));
    add_refusals(*result, args->paths, scope);
    if (args->dry_run) return log_and_refresh(app, deletion.dry_run_mode, *result);

    auto changed = prune_deleted(*args->scan_state, *result);
    if (!changed) return std::unexpected(std::move(changed.error()));
    auto measured =
        measure_failed_items_again(*args->scan_state, *result, scope.allowed, scope.roots);
    if (!measured) return std::unexpected(std::move(measured.error()));
    for (models::Category category : *measured) add_category(*changed, category);
    auto downloads = measure_downloads_item_again(*args->scan_state, *result);
    if (!downloads) return std::unexpected(std::move(downloads.error()));
    if (*downloads) add_category(*changed, models::Category::Downloads);
    // Also a move that stopped part way may have put something in the Trash.
    if (&deletion == &kToTrash && (!result->succeeded.empty() || result->bytes_freed > 0)) {
        auto trash = measure_trash_item(*args->scan_state);
        if (!trash) return std::unexpected(std::move(trash.error()));
        if (*trash) add_category(*changed, models::Category::Trash);
    }
    // Whatever the watch queued before the suppression began, and under paths that failed too.
    args->coordinator->queue.remove_under_paths(suppression->roots());
    suppression->end();
    announce(app, *args->scan_state, *changed);
    return log_and_refresh(app, deletion.mode, *result);
}

template <const PathDeletion& deletion>
void path_deletion_command(const platform::AppHandle& app, std::string args_json,
                           platform::CommandReply reply) {
    spawn_command(app, std::move(args_json), std::move(reply),
                  [](const platform::AppHandle& app, std::string_view args_json) {
                      return delete_paths(deletion, app, args_json);
                  });
}

// The Trash item after an emptying: gone once anything went and nothing failed; where entries
// failed (some part way), made again as the scan makes it (gone if that finds nothing). Says
// whether the page needs telling: it drops the item itself when the emptying went through.
std::expected<bool, std::string> settle_trash_item(scan_cache::AppScanState& state,
                                                   const DeleteResult& result) {
    if (!result.failed.empty()) return measure_trash_item(state);
    if (result.succeeded.empty()) return false;
    const std::string ids[] = {std::string(kTrashItemId)};
    if (auto pruned = scan_cache::prune_items(state, {}, ids); !pruned)
        return std::unexpected(std::move(pruned.error()));
    return false;
}

platform::CommandResult empty_the_trash(const platform::AppHandle& app,
                                        std::string_view args_json) {
    auto args = read_empty_trash(app, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    auto result =
        on_pool(app, "join empty trash task: ", [dry_run = args->dry_run, sink = app]() mutable {
            return cleaner::empty_trash::empty_trash(dry_run, sink);
        });
    if (!result) return std::unexpected(std::move(result.error()));
    if (args->dry_run) return models::to_json(*result);
    auto settled = settle_trash_item(*args->scan_state, *result);
    if (!settled) return std::unexpected(std::move(settled.error()));
    if (*settled) announce(app, *args->scan_state, {models::Category::Trash});
    return log_and_refresh(app, cleaner::DeleteMode::EmptyTrash, *result);
}

}  // namespace

void move_to_trash(const platform::AppHandle& app, std::string args_json,
                   platform::CommandReply reply) {
    path_deletion_command<kToTrash>(app, std::move(args_json), std::move(reply));
}

void delete_permanently(const platform::AppHandle& app, std::string args_json,
                        platform::CommandReply reply) {
    path_deletion_command<kPermanently>(app, std::move(args_json), std::move(reply));
}

void empty_trash(const platform::AppHandle& app, std::string args_json,
                 platform::CommandReply reply) {
    spawn_command(app, std::move(args_json), std::move(reply), empty_the_trash);
}

}  // namespace brindle::commands
