#include "auto_scan/coordinator.hpp"

#include "change_queue/coalesce.hpp"
#include "change_queue/path_rules.hpp"
#include "paths/components.hpp"

namespace brindle::auto_scan {

namespace {

namespace fs = std::filesystem;

bool same_path(const fs::path& a, const fs::path& b) {
    return paths::components(a.native()) == paths::components(b.native());
}

}  // namespace

std::uint64_t AutoScanCoordinator::start_drain_generation() {
    return drain_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool AutoScanCoordinator::is_delete_suppressed(const fs::path& path) const {
    std::lock_guard lock(suppression_mutex_);
    return change_queue::path_touches_roots(path, suppressed_roots_);
}

std::vector<fs::path> AutoScanCoordinator::begin_delete_suppression(
    std::span<const std::string> paths) {
    std::vector<fs::path> roots = change_queue::suppression_roots(paths);
    if (roots.empty()) return roots;
    {
        std::lock_guard lock(suppression_mutex_);
        for (const fs::path& root : roots) {
            std::size_t i = 0;
            while (i < suppressed_roots_.size() && !same_path(suppressed_roots_[i], root)) ++i;
            if (i == suppressed_roots_.size()) {
                suppressed_roots_.push_back(root);
                suppression_counts_.push_back(0);
            }
            ++suppression_counts_[i];
        }
    }
    queue.remove_under_paths(roots);
    return roots;
}

void AutoScanCoordinator::end_delete_suppression(std::span<const fs::path> roots) {
    std::lock_guard lock(suppression_mutex_);
    for (const fs::path& root : roots) {
        for (std::size_t i = 0; i < suppressed_roots_.size(); ++i) {
            if (!same_path(suppressed_roots_[i], root)) continue;
            if (--suppression_counts_[i] == 0) {
                suppressed_roots_.erase(suppressed_roots_.begin() + static_cast<std::ptrdiff_t>(i));
                suppression_counts_.erase(suppression_counts_.begin() +
                                          static_cast<std::ptrdiff_t>(i));
            }
            break;
        }
    }
}

}  // namespace brindle::auto_scan
