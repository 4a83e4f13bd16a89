#include "cleaner/loop.hpp"

#include "events/sink.hpp"
#include "models/json.hpp"

namespace brindle::cleaner {

models::DeleteResult run_deletion_loop(const std::vector<DeleteTarget>& targets, bool dry_run,
                                       events::EventSink& sink, const DeleteMeasure& measure,
                                       const DeleteAction& act) {
    std::vector<std::uint64_t> sizes;
    std::vector<std::optional<std::string>> failures;
    sizes.reserve(targets.size());
    failures.reserve(targets.size());
    std::uint64_t total_bytes = 0;
    for (const DeleteTarget& target : targets) {
        std::uint64_t size = 0;
        std::optional<std::string> failure = target.refusal;
        // A refused path is never walked: it may be "/".
        if (!failure) {
            auto measured = measure(target);
            if (measured)
                size = *measured;
            else
                failure = std::move(measured.error());
        }
        sizes.push_back(size);
        failures.push_back(std::move(failure));
        total_bytes += size;
    }
    models::DeleteResult result;
    models::DeleteProgress progress;
    progress.total = targets.size();
    progress.total_bytes = total_bytes;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const DeleteTarget& target = targets[i];
        progress.current_path = target.path;
        progress.completed = i;
        progress.bytes_deleted = result.bytes_freed;
        sink.emit(kDeleteProgressEvent, models::to_json(progress));
        if (failures[i]) {
            result.failed.emplace_back(target.path, *failures[i]);
            continue;
        }
        if (!dry_run) {
            if (auto done = act(target); !done) {
                // What went of a path that is partly left was freed all the same.
                if (const auto left = done.error().left; left && *left < sizes[i])
                    result.bytes_freed += sizes[i] - *left;
                result.failed.emplace_back(target.path, std::move(done.error().text));
                continue;
            }
        }
        result.succeeded.push_back(target.path);
        result.bytes_freed += sizes[i];
    }
    progress.current_path.clear();
    progress.completed = targets.size();
    progress.bytes_deleted = result.bytes_freed;
    sink.emit(kDeleteProgressEvent, models::to_json(progress));
    return result;
}

}  // namespace brindle::cleaner
