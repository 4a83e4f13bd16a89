#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/loop.hpp"
#include "models/deletion.hpp"

namespace brindle::events {
class EventSink;
}

namespace brindle::cleaner::permanent {

// What removing the entry `name` of the open folder `dir_fd` frees, measured before anything is
// removed: a symbolic link there is the link alone (its own length, never its target's tree);
// an entry that is a mount point (a folder, or a file bound there) is 0; anything else is the
// measuring walk of `scanner::util::dir_size_cached`, on the entry's own mount only (what lies
// behind a mount point or bind mount inside is not freed by the removal); 0 for a missing entry.
std::uint64_t path_size_at(int dir_fd, const std::string& name);

// What the entry `name` of the open folder `dir_fd` counts as an entry of a folder whose own item
// is measured whole: `path_size_at`, but a link nothing (a measure of a folder counts no link in
// it).
std::uint64_t content_size_at(int dir_fd, const std::string& name);

// What the entry `name` of the open folder `dir_fd`, emptied in place as `target`
// (`contents_only`), counts, as the folder's own item counted it: `content_size_at`; or, when the
// target holds the time its measuring began (`measured_at`), none for an entry changed strictly
// after it, anything below it included: it was not measured as it is now, and stays.
std::optional<std::uint64_t> entry_size(int dir_fd, const std::string& name,
                                        const DeleteTarget& target);

// An entry of a folder emptied in place, judged before anything there is touched, so that what
// the deletion itself changes (removing one name of a file changes its other names' status
// time) is never taken for the user's change.
struct JudgedEntry {
    std::string name;
    // `entry_size`: none for one that stays.
    std::optional<std::uint64_t> size;
    // A symbolic link: what its removal frees counts nothing.
    bool link = false;
};

// Every entry of the open folder `folder_fd`, emptied in place as `target`, judged
// (`JudgedEntry`), in listing order; the listing's error text when it cannot be read.
std::expected<std::vector<JudgedEntry>, std::string> judge_contents(int folder_fd,
                                                                    const DeleteTarget& target);

// How many kept entries a failure names before it counts the rest.
inline constexpr std::size_t kKeptNamed = 5;

// The failure of a folder emptied in place that kept its entries `names` (`entry_size` none),
// in listing order: `kKeptText`, the entries' paths ("A, B and C"; past `kKeptNamed` of them the
// first ones and "and N more"), `kKeptReason`.
std::string kept_text(const DeleteTarget& target, std::span<const std::string> names);

// `path_size_at` of a path reached as a deletion reaches it (`checked_targets`: from `root`, else
// the home or "/", without following a link on the way to its last component but where the scan
// of a root below the home reached it through one; the Downloads folder, or a folder reached
// through its own link, by its entries); none when it cannot be reached so or is refused.
std::optional<std::uint64_t> path_size(const std::filesystem::path& path,
                                       const std::string& root = {});

// The start of the error of a removal that stopped below the path it was given, so that part of
// the path may be gone.
inline constexpr std::string_view kStoppedBelowText = "cannot remove ";

// Removes the entry `name` of the open folder `dir_fd` for good (`platform::remove_tree`), the
// entry reported as `shown`, and gives what this removal itself took away (as `path_size_at`
// counts). The error is "description (os error N)" when the entry itself could not be removed,
// else `kStoppedBelowText` "PATH: description (os error N)" with the full path (as text) of the
// first entry below it that could not be, with what went before it stopped.
std::expected<std::uint64_t, ActionFailure> remove_entry(int dir_fd, const std::string& name,
                                                         std::string_view shown);

// Measures a guarded target in its folder as the guard saw it (`open_seen_parent`): 0 when the
// folder is gone; fails with `kPathChangedText` when another folder is in its place, or with
// `kThroughLinkText` and the link when a folder on the way is a link now. A folder emptied in
// place (`contents_only`) is what its entries measure (`entry_size`).
std::expected<std::uint64_t, std::string> measure_target(const DeleteTarget& target);

// Removes a guarded target for good, in its folder as the guard saw it (`open_seen_parent`,
// then `platform::remove_tree` of its name: a link is removed, not followed; a directory with
// everything below it, on its own mount only), giving what went. The error is `remove_entry`'s
// ("No such file or directory (os error 2)" for a missing path), or that of the folder lost. A
// folder emptied in place (`contents_only`) keeps its place: every entry in it is removed but
// those changed since it was measured (`entry_size`), one that vanishes meanwhile counted as
// gone; the first that fails gives the error, `kStoppedBelowText` and its path, else the first
// kept one `kept_text`, and what went counts.
std::expected<std::uint64_t, ActionFailure> remove_target(const DeleteTarget& target);

// Removes guarded targets for good through the deletion loop, emitting `delete_progress` to
// `sink`: a refused one fails with its reason and is never measured or touched.
models::DeleteResult delete_targets_permanently(const std::vector<DeleteTarget>& targets,
                                                bool dry_run, events::EventSink& sink);

// Removes `paths` for good: `delete_targets_permanently` of their `checked_targets`. Never fails
// as a whole.
models::DeleteResult delete_paths_permanently(const std::vector<std::string>& paths, bool dry_run,
                                              events::EventSink& sink);

// The same, each path reached from the root of the same index, a folder emptied in place keeping
// what changed since the time of the same index in `measured_at` (`checked_targets`).
models::DeleteResult delete_paths_permanently(
    const std::vector<std::string>& paths, const std::vector<std::string>& roots, bool dry_run,
    events::EventSink& sink, const std::vector<std::optional<std::int64_t>>& measured_at = {});

}  // namespace brindle::cleaner::permanent
