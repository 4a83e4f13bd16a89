#include "cleaner/trash.hpp"

#include "cleaner/path_checks.hpp"
#include "cleaner/permanent.hpp"
#include "platform/home.hpp"
#include "platform/trash.hpp"

namespace brindle::cleaner::trash {

models::DeleteResult move_targets_to_trash(const std::vector<DeleteTarget>& targets, bool dry_run,
                                           events::EventSink& sink) {
    const auto home = platform::home_dir();
    return run_deletion_loop(targets, dry_run, sink, permanent::measure_target,
                             [&](const DeleteTarget& target) -> std::expected<void, ActionFailure> {
                                 auto parent = open_seen_parent(target);
                                 if (!parent) return std::unexpected(parent.error().text());
                                 const platform::TrashItem item{parent->get(), target.name,
                                                                target.on_disk.native(),
                                                                target.parent->folder};
                                 // Targets are refused without a home, so it is known here.
                                 auto moved = platform::move_to_trash(item, home.value_or("/"));
                                 if (!moved) return std::unexpected(std::move(moved.error()));
                                 return {};
                             });
}

models::DeleteResult move_paths_to_trash(const std::vector<std::string>& paths, bool dry_run,
                                         events::EventSink& sink) {
    return move_targets_to_trash(checked_targets(paths), dry_run, sink);
}

}  // namespace brindle::cleaner::trash
