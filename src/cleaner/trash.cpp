#include "cleaner/trash.hpp"

#include "cleaner/loop.hpp"
#include "cleaner/path_checks.hpp"
#include "platform/home.hpp"
#include "platform/trash.hpp"

namespace brindle::cleaner::trash {

models::DeleteResult move_paths_to_trash(const std::vector<std::string>& paths, bool dry_run,
                                         events::EventSink& sink) {
    const auto home = platform::home_dir();
    return run_deletion_loop(checked_targets(paths), dry_run, sink,
                             [&](const DeleteTarget& target) -> std::expected<void, std::string> {
                                 // Targets are refused without a home, so it is known here.
                                 return platform::move_to_trash(target.on_disk, home.value_or("/"));
                             });
}

}  // namespace brindle::cleaner::trash
