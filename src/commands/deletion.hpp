#pragma once

#include <string>

#include "platform/desktop.hpp"

// The deletion commands. Each reads its arguments on the asynchronous worker, runs its deletion
// worker (src/cleaner/) on the blocking pool, whose `delete_progress` events all reach the page
// before the reply, and does the follow-up back on the worker: pruning the results, the delete
// log line and the status item's refresh (`disk::apply_tray_disk_icon`, which sends
// `disk-updated`). The reply is the worker's `DeleteResult` unchanged; paths that could not be
// removed are in its `failed`, never an error of the command. Once the worker is done, so is the
// deletion: a follow-up step that fails (the results file or the delete log on a full disk) is
// told beside the reply (`report_follow_up_failure`), every later step still runs (memory is
// pruned, the log line written where it can be, the status item refreshed), and the reply is the
// result all the same.
namespace brindle::commands {

// move_to_trash: `paths`, `dryRun`, the coordinator, the shared results;
// `cleaner::trash::move_paths_to_trash` under "join trash task: ". Unless it is a dry run, the
// watch is kept away from the paths' suppression roots from before the worker starts until the
// queued changes under those roots are dropped, and on every way out before that (a failed task,
// a failed prune). Only paths at or under a deletable item of the results reach the worker, the
// Trash and the application's own folders never (`scope_to_results`); the others fail as
// refused. The Downloads item takes only the entries its measuring saw (`measured_at`); when when
// that began is not known, nothing of it is taken and it is measured again (`kMeasuredAgainText`,
// the next deletion taking what that measured). Then the
// results drop what went and what was found gone (`prune_deleted`), every item that held a path
// that went or stopped part way is measured again (an item at such a path too, for a path that
// stopped part way), a Downloads item whose folder lost entries, kept entries or stopped part way
// is made again as the Downloads scan makes it, and once anything moved the Trash item is made
// again as the Trash scan makes it. Each category changed beyond what the reply tells (an item
// gone under a failed path, an item measured again, the Downloads or Trash item) is sent to the
// page as `scan_merged`, its items as held and the summary, before the reply. The log line names
// the paths that went and those of which a part went (a Downloads folder partly emptied), with
// the bytes that went. A dry run suppresses, prunes and drops nothing but logs "trash_dry_run"
// and refreshes.
void move_to_trash(const platform::AppHandle& app, std::string args_json,
                   platform::CommandReply reply);

// delete_permanently: as move_to_trash, with `cleaner::permanent::delete_paths_permanently`,
// "join permanent delete task: " and the modes "permanent" and "permanent_dry_run".
void delete_permanently(const platform::AppHandle& app, std::string args_json,
                        platform::CommandReply reply);

// empty_trash: `dryRun`, the shared results; `cleaner::empty_trash::empty_trash` under "join
// empty trash task: ", whose own error is the reply. A dry run replies at once. Otherwise the
// item `trash-folder` is pruned when anything was removed and nothing failed; when entries
// failed it is made again as the scan makes it (pruned when that finds nothing) and sent to the
// page as the Trash category's `scan_merged`. The "empty_trash" line is always written, then the
// status item is refreshed; a failure of either step after the emptying is told beside the reply.
// No suppression: the Trash's changes reach the queue as usual, and a later drain scans the Trash
// again.
void empty_trash(const platform::AppHandle& app, std::string args_json,
                 platform::CommandReply reply);

}  // namespace brindle::commands
