#include "commands/deletion.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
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
#include "commands/follow_up.hpp"
#include "commands/reply.hpp"
#include "disk/monitor.hpp"
#include "models/json.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/trash.hpp"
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

// What a deletion's follow-up leaves to tell once the deletion itself is done: the categories it
// changed in ways the page cannot tell from the reply, and the steps that failed. A failed step
// (the results file or the delete log on a full disk) never undoes what went: memory holds the
// change, the reply stays the deletion's, and the failure is told beside it.
class FollowUp {
  public:
    explicit FollowUp(std::string_view command) : command_(command) {}

    void changed(models::Category category) {
        if (std::ranges::find(changed_, category) == changed_.end()) changed_.push_back(category);
    }
    const std::vector<models::Category>& changed() const { return changed_; }

    // Each step that writes the results file after one failed fails the same way: told once.
    void failed(std::string error) {
        if (std::ranges::find(failures_, error) == failures_.end())
            failures_.push_back(std::move(error));
    }

    // Tells of every failed step, then gives the reply: the result as it is.
    platform::CommandResult reply(const DeleteResult& result) const {
        for (const std::string& failure : failures_) report_follow_up_failure(command_, failure);
        return models::to_json(result);
    }

  private:
    std::string_view command_;
    std::vector<models::Category> changed_;
    std::vector<std::string> failures_;
};

// Gives each item the size `size_of` tells for it (none: kept as it is), re-summarised and written
// when any changed; the categories of the items that changed go to `follow_up`.
void resize_items(
    scan_cache::AppScanState& state,
    const std::function<std::optional<std::uint64_t>(const models::ScanItem&)>& size_of,
    FollowUp& follow_up) {
    std::vector<models::Category> changed;
    auto updated = scan_cache::update_items(
        state,
        [&](std::vector<models::ScanItem>& items) {
            for (models::ScanItem& item : items) {
                const auto size = size_of(item);
                if (!size || item.size_bytes == *size) continue;
                item.size_bytes = *size;
                if (std::ranges::find(changed, item.category) == changed.end())
                    changed.push_back(item.category);
            }
            return !changed.empty();
        },
        scan_cache::ScanTime::Keep);
    // Memory holds the new sizes even when the file could not take them.
    for (models::Category category : changed) follow_up.changed(category);
    if (!updated) follow_up.failed(std::move(updated.error()));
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

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The one item that stands for the whole Trash.
constexpr std::string_view kTrashItemId = "trash-folder";

// The item that stands for the whole Downloads folder.
constexpr std::string_view kDownloadsItemId = "downloads-folder";

// What a deletion left the items holding less than they say: each path that went, or that
// stopped part way, lies in every item above it, and one that stopped part way is also its own
// item's. Each such item is measured again (as the removal measures, what a retry would free) and
// given that size, reached from the root the request gave the path (an item that is a link the
// user made at a place opened by name measures what it leads to, as its scan did); one that is
// gone (the prune's), the Trash and Downloads items (made again on their own) or one that cannot
// be reached so keeps its size. Measured with no lock held.
void measure_items_again(scan_cache::AppScanState& state, const DeleteResult& result,
                         std::span<const std::string> paths, std::span<const std::string> roots,
                         FollowUp& follow_up) {
    // Each path in single-separator form, with the root it was reached from, and whether only an
    // item above it lost bytes (it went whole).
    struct Touched {
        std::string path;
        std::string root;
        bool went;
    };
    std::vector<Touched> touched;
    const auto root_of = [&](const std::string& path) {
        const auto at = std::find(paths.begin(), paths.end(), path);
        const auto index = static_cast<std::size_t>(at - paths.begin());
        return index < roots.size() ? roots[index] : std::string();
    };
    for (const std::string& path : result.succeeded)
        touched.push_back({paths::with_single_separators(path), root_of(path), true});
    for (const auto& [path, error] : result.failed) {
        if (stopped_part_way(path, error))
            touched.push_back({paths::with_single_separators(path), root_of(path), false});
    }
    // A text holding U+FFFD may stand for bytes it cannot name: nothing is measured for it.
    std::erase_if(touched, [](const Touched& t) {
        return !t.path.starts_with('/') || t.path.find(kReplacement) != std::string::npos;
    });
    if (touched.empty()) return;

    // The items to measure, each with the root to reach it from.
    std::vector<std::pair<std::string, std::string>> held;
    {
        const auto items = state.items.lock();
        for (const models::ScanItem& item : *items) {
            // The Trash and Downloads items are made again by their scanners instead.
            if (item.id == kTrashItemId || item.id == kDownloadsItemId ||
                item.path.find(kReplacement) != std::string::npos)
                continue;
            const std::string path = paths::with_single_separators(item.path);
            for (const Touched& t : touched) {
                const bool holds = path != t.path && paths::text_at_or_under(t.path, path);
                if (holds || (!t.went && path == t.path)) {
                    held.emplace_back(item.path, t.root);
                    break;
                }
            }
        }
    }
    std::unordered_map<std::string, std::uint64_t> sizes;
    for (auto& [path, root] : held) {
        if (sizes.contains(path)) continue;
        const auto there = platform::file_stat(path, /*follow_links=*/false);
        if (!there) continue;
        if (const auto size = cleaner::permanent::path_size(path, root))
            sizes.emplace(std::move(path), *size);
    }
    if (sizes.empty()) return;
    resize_items(
        state,
        [&](const models::ScanItem& item) -> std::optional<std::uint64_t> {
            const auto size = sizes.find(item.path);
            if (size == sizes.end()) return std::nullopt;
            return size->second;
        },
        follow_up);
}

// The log line and the refresh that end every deletion that got that far, whatever failed
// before them: the line records what went (the paths that went, and those of which a part went),
// and the disk has that much more room.
void log_and_refresh(const platform::AppHandle& app, cleaner::DeleteMode mode,
                     const DeleteResult& result, FollowUp& follow_up) {
    std::vector<std::string> paths = result.succeeded;
    paths.insert(paths.end(), result.partly_gone.begin(), result.partly_gone.end());
    if (auto logged = cleaner::append_delete_log(mode, paths, result.bytes_freed); !logged)
        follow_up.failed(std::move(logged.error()));
    disk::apply_tray_disk_icon(app);
}

// The item `id` replaced by the one its scanner made again (`found`, at most one), as
// `scan_cache::replace_item` does, the scan's record of its place written either way. When the
// results changed, `category` goes to `follow_up`; memory holds the change even when the file
// could not take it.
void replace_single_item(scan_cache::AppScanState& state, std::string_view id,
                         models::Category category, std::vector<models::ScanItem> found,
                         FollowUp& follow_up) {
    auto replaced = scan_cache::replace_item(state, id, std::move(found));
    if (replaced.changed) follow_up.changed(category);
    if (replaced.write_error) follow_up.failed(std::move(*replaced.write_error));
}

// Whether the user has the Trash looked at: a new Trash item only where a scan would make one.
bool trash_enabled() {
    const auto enabled = auto_scan::read_enabled_categories();
    return enabled && std::ranges::find(*enabled, models::Category::Trash) != enabled->end();
}

// The Trash item made again as the Trash scan makes it, in the old one's place (appended when
// there was none and the Trash category is on, dropped when the scan finds nothing), so its row
// and the emptying's dialog name what the Trash holds. Measured with no lock held; when the item
// changed, the Trash category goes to `follow_up`.
void measure_trash_item(scan_cache::AppScanState& state, FollowUp& follow_up) {
    const auto home = platform::home_dir();
    if (!home) return;
    bool held_one = false;
    {
        const auto items = state.items.lock();
        held_one = std::ranges::find(*items, kTrashItemId, &models::ScanItem::id) != items->end();
    }
    if (!held_one && !trash_enabled()) return;
    auto scanned = scanner::trash::scan_trash(*home, std::nullopt);
    if (!scanned) return;
    replace_single_item(state, kTrashItemId, models::Category::Trash, std::move(*scanned),
                        follow_up);
}

// After a deletion that left the Downloads folder holding less, or other than, its item measured
// (entries picked in its listing went, or the item itself kept what came or changed since its
// measuring, or stopped part way), or that refused the item for want of when it was measured,
// the item made again as the Downloads scan makes it: its size and time, and the moment of its
// measuring, are then those of what is left, which a later deletion takes as shown. When the
// item changed, the Downloads category goes to `follow_up`.
void measure_downloads_item_again(scan_cache::AppScanState& state, const DeleteResult& result,
                                  FollowUp& follow_up) {
    std::optional<std::string> held;
    {
        const auto items = state.items.lock();
        const auto item = std::ranges::find(*items, kDownloadsItemId, &models::ScanItem::id);
        if (item != items->end()) held = paths::with_single_separators(item->path);
    }
    if (!held) return;
    const auto below = [&](const std::string& path) {
        const std::string text = paths::with_single_separators(path);
        return text != *held && paths::text_at_or_under(text, *held);
    };
    const bool touched = std::ranges::any_of(result.succeeded, below) ||
                         std::ranges::any_of(result.failed, [&](const auto& failure) {
                             const bool itself =
                                 paths::with_single_separators(failure.first) == *held;
                             return (itself && failure.second == kMeasuredAgainText) ||
                                    ((below(failure.first) || itself) &&
                                     stopped_part_way(failure.first, failure.second));
                         });
    const auto home = platform::home_dir();
    if (!touched || !home) return;
    auto scanned = scanner::downloads::scan_downloads(*home, std::nullopt);
    if (!scanned) return;
    replace_single_item(state, kDownloadsItemId, models::Category::Downloads, std::move(*scanned),
                        follow_up);
}

// How every refusal of a move for where the user's Trash leads now begins.
constexpr std::string_view kTrashRefusalLead = "Refused: the Trash folder";

// Whether the emptying's error `error` refuses the Trash for where its way leads now: another
// folder than its scan reached, nowhere, or a link on the way no scan followed.
bool emptying_refused_for_the_trashs_way(std::string_view error) {
    constexpr std::string_view lead = "read Trash: ";
    if (!error.starts_with(lead)) return false;
    const std::string_view cause = error.substr(lead.size());
    return cause == platform::kTrashElsewhereText || cause == platform::kTrashNowhereText ||
           cause == platform::kTrashLoopText || cause == platform::error_text(ELOOP);
}

// Whether `error`, the failure of a path allowed by the item at `item_path`, refuses it for where
// a place now leads: to another folder than its scan reached, nowhere, or through a link put at
// or above the item since. A scan of the place's category records where it leads now and shows
// it, which the next deletion goes by.
bool refused_for_its_place(std::string_view error, std::string_view item_path) {
    for (std::string_view lead :
         {cleaner::kPlaceElsewhereText, cleaner::kPlaceNowhereText, cleaner::kPlaceLoopText})
        if (error.starts_with(lead)) return true;
    if (!error.starts_with(cleaner::kThroughLinkText)) return false;
    const std::string link =
        paths::with_single_separators(error.substr(cleaner::kThroughLinkText.size()));
    return paths::text_at_or_under(paths::with_single_separators(item_path), link);
}

// Queues a scan of each category whose place refused a path for where it leads now (the
// window offers no rescan): the next drain shows where the place leads, and records it.
void queue_refused_places(auto_scan::AutoScanCoordinator& coordinator, const DeleteResult& result,
                          const ScopedRequest& scope) {
    std::vector<models::Category> categories;
    const auto add = [&](models::Category category) {
        if (std::ranges::find(categories, category) == categories.end())
            categories.push_back(category);
    };
    for (const auto& [path, error] : result.failed) {
        if (error.find(kTrashRefusalLead) != std::string::npos) add(models::Category::Trash);
        const auto at = std::ranges::find(scope.allowed, path);
        if (at == scope.allowed.end()) continue;
        const auto index = static_cast<std::size_t>(at - scope.allowed.begin());
        if (refused_for_its_place(error, scope.item_paths[index])) add(scope.categories[index]);
    }
    if (!categories.empty()) coordinator.queue.enqueue_categories(categories);
}

// Tells the page of each changed category as a drain's merge does: its items as held now and the
// summary.
void announce(platform::AppHandle sink, scan_cache::AppScanState& state,
              std::span<const models::Category> changed) {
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
    // From here on the deletion is done: whatever fails after it is told beside the reply.
    FollowUp follow_up(deletion.command);
    if (args->dry_run) {
        log_and_refresh(app, deletion.dry_run_mode, *result, follow_up);
        return follow_up.reply(*result);
    }

    auto pruned = prune_deleted(*args->scan_state, *result);
    for (models::Category category : pruned.unforeseen) follow_up.changed(category);
    if (pruned.write_error) follow_up.failed(std::move(*pruned.write_error));
    measure_items_again(*args->scan_state, *result, scope.allowed, scope.roots, follow_up);
    measure_downloads_item_again(*args->scan_state, *result, follow_up);
    // Also a move that stopped part way may have put something in the Trash.
    if (&deletion == &kToTrash && (!result->succeeded.empty() || result->bytes_freed > 0))
        measure_trash_item(*args->scan_state, follow_up);
    // Whatever the watch queued before the suppression began, and under paths that failed too.
    args->coordinator->queue.remove_under_paths(suppression->roots());
    suppression->end();
    queue_refused_places(*args->coordinator, *result, scope);
    announce(app, *args->scan_state, follow_up.changed());
    log_and_refresh(app, deletion.mode, *result, follow_up);
    return follow_up.reply(*result);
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
// failed (some part way), made again as the scan makes it (gone if that finds nothing), and then
// the page is told: it drops the item itself when the emptying went through.
void settle_trash_item(scan_cache::AppScanState& state, const DeleteResult& result,
                       FollowUp& follow_up) {
    if (!result.failed.empty()) return measure_trash_item(state, follow_up);
    if (result.succeeded.empty()) return;
    const std::string ids[] = {std::string(kTrashItemId)};
    if (auto pruned = scan_cache::prune_items(state, {}, ids); !pruned)
        follow_up.failed(std::move(pruned.error()));
}

platform::CommandResult empty_the_trash(const platform::AppHandle& app,
                                        std::string_view args_json) {
    auto args = read_empty_trash(app, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    auto result =
        on_pool(app, "join empty trash task: ", [dry_run = args->dry_run, sink = app]() mutable {
            return cleaner::empty_trash::empty_trash(dry_run, sink);
        });
    if (!result) {
        // A Trash refused for where its way leads now is scanned again, as for a move.
        if (emptying_refused_for_the_trashs_way(result.error()) && app.state().coordinator)
            app.state().coordinator->queue.enqueue_categories(std::array{models::Category::Trash});
        return std::unexpected(std::move(result.error()));
    }
    if (args->dry_run) return models::to_json(*result);
    FollowUp follow_up("empty_trash");
    settle_trash_item(*args->scan_state, *result, follow_up);
    announce(app, *args->scan_state, follow_up.changed());
    log_and_refresh(app, cleaner::DeleteMode::EmptyTrash, *result, follow_up);
    return follow_up.reply(*result);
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
