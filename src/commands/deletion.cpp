#include "commands/deletion.hpp"

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "auto_scan/coordinator.hpp"
#include "cleaner/delete_log.hpp"
#include "cleaner/empty_trash.hpp"
#include "cleaner/permanent.hpp"
#include "cleaner/trash.hpp"
#include "commands/args.hpp"
#include "commands/async.hpp"
#include "commands/deletion_scope.hpp"
#include "commands/reply.hpp"
#include "disk/monitor.hpp"
#include "models/json.hpp"
#include "scan_cache/scan_cache.hpp"

namespace brindle::commands {
namespace {

using models::DeleteResult;
using Worker = DeleteResult (*)(const std::vector<std::string>& paths, bool dry_run,
                                events::EventSink& sink);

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

// The log line and the refresh that end every deletion that got that far.
platform::CommandResult log_and_refresh(const platform::AppHandle& app, cleaner::DeleteMode mode,
                                        const DeleteResult& result) {
    if (auto logged = cleaner::append_delete_log(mode, result.succeeded, result.bytes_freed);
        !logged)
        return std::unexpected(std::move(logged.error()));
    disk::apply_tray_disk_icon(app);
    return models::to_json(result);
}

platform::CommandResult delete_paths(const PathDeletion& deletion, const platform::AppHandle& app,
                                     std::string_view args_json) {
    auto args = read_delete_paths(deletion.command, app, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    std::optional<Suppression> suppression;
    if (!args->dry_run) suppression.emplace(args->coordinator, args->paths);

    ScopedRequest scope = scope_to_results(*args->scan_state, args->paths);
    auto result = on_pool(
        app, deletion.join_text,
        [worker = deletion.worker, paths = std::move(scope.allowed), dry_run = args->dry_run,
         sink = app]() mutable { return worker(paths, dry_run, sink); });
    if (!result) return std::unexpected(std::move(result.error()));
    add_refusals(*result, args->paths, scope);
    if (args->dry_run) return log_and_refresh(app, deletion.dry_run_mode, *result);

    if (auto pruned = prune_deleted(*args->scan_state, *result); !pruned)
        return std::unexpected(std::move(pruned.error()));
    // Whatever the watch queued before the suppression began, and under paths that failed too.
    args->coordinator->queue.remove_under_paths(suppression->roots());
    suppression->end();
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

// The one item that stands for the whole Trash.
constexpr std::string_view kTrashItemId = "trash-folder";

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
    if (!result->succeeded.empty()) {
        const std::string ids[] = {std::string(kTrashItemId)};
        if (auto pruned = scan_cache::prune_items(*args->scan_state, {}, ids); !pruned)
            return std::unexpected(std::move(pruned.error()));
    }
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
