#include "cleaner/loop.hpp"

#include <cerrno>
#include <string_view>
#include <unordered_map>

#include "cleaner/path_checks.hpp"
#include "events/sink.hpp"
#include "models/json.hpp"
#include "paths/components.hpp"
#include "platform/file_stat.hpp"

namespace brindle::cleaner {
namespace {

// Where a target is on disk (`DeleteTarget::place`), or its text where it has no folder reached.
std::string place_of(const DeleteTarget& target) {
    if (!target.parent) return paths::with_single_separators(target.path);
    return target.place().native();
}

// Per target, the outermost other target (neither refused nor at the same place) that it lies
// below, by place; none for most.
std::vector<std::optional<std::size_t>> outer_targets(const std::vector<DeleteTarget>& targets) {
    std::vector<std::string> places(targets.size());
    std::unordered_map<std::string_view, std::size_t> first_at;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].refusal) continue;
        places[i] = place_of(targets[i]);
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (!targets[i].refusal) first_at.emplace(places[i], i);
    std::vector<std::optional<std::size_t>> outer(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].refusal) continue;
        const std::string_view place = places[i];
        // The shortest folder above first: the outermost wins.
        for (std::size_t slash = place.find('/', 1); slash != std::string_view::npos;
             slash = place.find('/', slash + 1)) {
            if (auto found = first_at.find(place.substr(0, slash)); found != first_at.end()) {
                outer[i] = found->second;
                break;
            }
        }
    }
    return outer;
}

}  // namespace

models::DeleteResult run_deletion_loop(const std::vector<DeleteTarget>& targets, bool dry_run,
                                       events::EventSink& sink, const DeleteMeasure& measure,
                                       const DeleteAction& act) {
    const std::size_t n = targets.size();
    const std::vector<std::optional<std::size_t>> outer = outer_targets(targets);
    std::vector<std::uint64_t> sizes(n, 0);
    std::vector<std::optional<std::string>> failures(n);
    std::vector<bool> was_there(n, false);
    std::uint64_t total_bytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DeleteTarget& target = targets[i];
        // A refused path is never walked: it may be "/".
        if (target.refusal) {
            failures[i] = target.refusal;
            continue;
        }
        // Its bytes are the outer one's.
        if (outer[i]) {
            if (!dry_run) was_there[i] = target_exists(target);
            continue;
        }
        auto measured = measure(target);
        if (measured)
            sizes[i] = *measured;
        else
            failures[i] = std::move(measured.error());
        total_bytes += sizes[i];
    }
    std::vector<bool> went(n, false);
    std::vector<bool> partly(n, false);
    models::DeleteProgress progress;
    progress.total = n;
    progress.total_bytes = total_bytes;
    std::uint64_t freed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DeleteTarget& target = targets[i];
        progress.current_path = target.path;
        progress.completed = i;
        progress.bytes_deleted = freed;
        sink.emit(kDeleteProgressEvent, models::to_json(progress));
        // Settled below, once the outer one has been acted on, wherever it stands in the list.
        if (failures[i] || outer[i]) continue;
        if (dry_run) {
            went[i] = true;
            freed += sizes[i];
            continue;
        }
        if (auto done = act(target, sizes[i])) {
            went[i] = true;
            freed += *done;
        } else {
            // What went of a path that is partly left was freed all the same.
            freed += done.error().freed;
            partly[i] = done.error().freed > 0;
            failures[i] = std::move(done.error().text);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!outer[i]) continue;
        const std::size_t o = *outer[i];
        if (went[o] || (was_there[i] && !target_exists(targets[i])))
            went[i] = true;
        else if (dry_run || was_there[i])
            failures[i] = failures[o];
        else
            failures[i] = platform::os_error_text(ENOENT);
    }
    models::DeleteResult result;
    for (std::size_t i = 0; i < n; ++i) {
        if (went[i]) {
            result.succeeded.push_back(targets[i].path);
        } else {
            result.failed.emplace_back(targets[i].path, failures[i].value_or(std::string()));
            if (partly[i]) result.partly_gone.push_back(targets[i].path);
        }
    }
    result.bytes_freed = freed;
    progress.current_path.clear();
    progress.completed = n;
    progress.bytes_deleted = freed;
    sink.emit(kDeleteProgressEvent, models::to_json(progress));
    return result;
}

}  // namespace brindle::cleaner
