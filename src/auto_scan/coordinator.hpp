#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "change_queue/queue.hpp"
#include "scan_cache/state.hpp"

namespace brindle::auto_scan {

// The one object through which the file-system watch, the deletion commands, the auto-scan loop
// and the drains work together. Created at rest at start-up, shared through a std::shared_ptr
// for the life of the process. The queue, `last_drain` and the suppression set each have their
// own mutex, and no two are ever held at once. The flags are stored with release, loaded with
// acquire and swapped acq_rel; only a swap of `running` from false to true entitles a thread
// to run a drain, and only that drain clears it.
class AutoScanCoordinator {
  public:
    AutoScanCoordinator() = default;
    AutoScanCoordinator(const AutoScanCoordinator&) = delete;
    AutoScanCoordinator& operator=(const AutoScanCoordinator&) = delete;

    // Changed paths, changed package-store paths and whole categories waiting for a drain.
    change_queue::ChangeQueue queue;
    // When the last drain ended (monotonic); none until the first one ends.
    scan_cache::Guarded<std::optional<std::chrono::steady_clock::time_point>> last_drain;
    // A drain runs.
    std::atomic<bool> running{false};
    // A committed drain was requested and not yet taken by the loop.
    std::atomic<bool> committed_pending{false};
    // The running or requested drain serves the user: user activity does not stop it.
    std::atomic<bool> committed{false};
    // Which drain the activity watcher serves; see `start_drain_generation`.
    std::atomic<std::uint64_t> drain_generation{0};

    // Numbers a drain that is starting, for its activity watcher: a watcher ends as soon as the
    // generation is no longer the one it was started for, so one left over from an earlier drain
    // never cancels a later one. Returns the new generation.
    std::uint64_t start_drain_generation();

    // Whether `path` touches a root of a deletion in progress (equals it, lies under it or
    // contains it, component by component).
    bool is_delete_suppressed(const std::filesystem::path& path) const;

    // Starts keeping the watch away from what deleting `paths` touches: adds one count to each
    // of their roots (`change_queue::suppression_roots`), then, with the set's mutex released,
    // drops the queued paths and store paths that touch a root. Returns the roots counted, which
    // the caller hands to `end_delete_suppression` exactly once; none and no change when the roots
    // come out empty.
    std::vector<std::filesystem::path> begin_delete_suppression(std::span<const std::string> paths);

    // Ends one suppression: takes one count from each root that `begin_delete_suppression`
    // returned; a root lifts when its count reaches zero, so an overlapping deletion still in
    // progress keeps it. Roots are not computed again: a path deleted meanwhile resolves
    // differently now.
    void end_delete_suppression(std::span<const std::filesystem::path> roots);

  private:
    mutable std::mutex suppression_mutex_;
    // Parallel lists: each root once (by components), with its number of deletions in progress.
    std::vector<std::filesystem::path> suppressed_roots_;
    std::vector<std::size_t> suppression_counts_;
};

}  // namespace brindle::auto_scan
