#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include "change_queue/coalesce.hpp"
#include "models/enums.hpp"

namespace brindle::change_queue {

// Above this many changed paths the queue lifts siblings to their parent directory.
inline constexpr std::size_t kPathSoftBound = 200;

// What one drain pass works on, moved out of the queue by `ChangeQueue::take`.
struct DrainBatch {
    // Changed paths, coalesced, in no particular order.
    std::vector<std::filesystem::path> paths;
    // Changed paths inside developer package stores, coalesced, in no particular order.
    std::vector<std::filesystem::path> stores;
    // Categories to scan whole.
    std::set<models::Category> categories;
};

// What the file-system watch saw change and a drain still has to scan again. One mutex guards
// all three sets; every operation holds it for its whole run and takes no other lock meanwhile.
class ChangeQueue {
  public:
    ChangeQueue() = default;
    ChangeQueue(const ChangeQueue&) = delete;
    ChangeQueue& operator=(const ChangeQueue&) = delete;

    // Queues a changed path (`coalesce_insert`); when more than `kPathSoftBound` paths are then
    // queued, lifts the ones that share a parent to it (one level per call, under the mutex).
    void enqueue_path(std::filesystem::path path);

    // Queues a changed package-store path (`coalesce_insert`); no bound.
    void enqueue_store(std::filesystem::path path);

    // Queues whole categories to scan again, each once: what a watch that lost events asks for.
    void enqueue_categories(std::span<const models::Category> categories);

    // Moves everything out and leaves the queue empty.
    DrainBatch take();

    // Puts back a batch a drain could not finish: its paths and store paths by `coalesce_insert`
    // in list order, its categories added. Never lifts paths, however many there are.
    void restore(DrainBatch batch);

    // Drops every queued path and store path that touches one of `roots` (equal, under or
    // above it: a queued ancestor goes with all it stood for); categories stay. No roots: does
    // nothing and takes no lock.
    void remove_under_paths(std::span<const std::filesystem::path> roots);

    // Whether the three sets are all empty.
    bool empty() const;

  private:
    mutable std::mutex mutex_;
    PathSet paths_;
    PathSet stores_;
    std::set<models::Category> categories_;
};

}  // namespace brindle::change_queue
