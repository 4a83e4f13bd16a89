#include "change_queue/queue.hpp"

#include <utility>

namespace brindle::change_queue {

namespace fs = std::filesystem;

void ChangeQueue::enqueue_path(fs::path path) {
    std::lock_guard lock(mutex_);
    coalesce_insert(paths_, std::move(path));
    // The set is coalesced already, so the collapse is the grouping step of `ancestor_roots`
    // alone: its coalescing pass would change nothing.
    if (paths_.size() > kPathSoftBound) lift_shared_parents(paths_);
}

void ChangeQueue::enqueue_store(fs::path path) {
    std::lock_guard lock(mutex_);
    coalesce_insert(stores_, std::move(path));
}

DrainBatch ChangeQueue::take() {
    std::lock_guard lock(mutex_);
    DrainBatch batch{std::exchange(paths_, {}), std::exchange(stores_, {}),
                     std::exchange(categories_, {})};
    return batch;
}

void ChangeQueue::enqueue_categories(std::span<const models::Category> categories) {
    std::lock_guard lock(mutex_);
    categories_.insert(categories.begin(), categories.end());
}

void ChangeQueue::restore(DrainBatch batch) {
    std::lock_guard lock(mutex_);
    for (fs::path& path : batch.paths) coalesce_insert(paths_, std::move(path));
    for (fs::path& path : batch.stores) coalesce_insert(stores_, std::move(path));
    categories_.merge(batch.categories);
}

void ChangeQueue::remove_under_paths(std::span<const fs::path> roots) {
    if (roots.empty()) return;
    std::lock_guard lock(mutex_);
    const auto touches = [&](const fs::path& entry) { return path_touches_roots(entry, roots); };
    std::erase_if(paths_, touches);
    std::erase_if(stores_, touches);
}

bool ChangeQueue::empty() const {
    std::lock_guard lock(mutex_);
    return paths_.empty() && stores_.empty() && categories_.empty();
}

}  // namespace brindle::change_queue
