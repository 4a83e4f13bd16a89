#include "cleaner/empty_trash.hpp"

#include "cleaner/loop.hpp"
#include "cleaner/permanent.hpp"
#include "places/places.hpp"
#include "platform/clock.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/remove_tree.hpp"
#include "platform/trash.hpp"
#include "platform/trash_dir.hpp"
#include "text/lossy.hpp"

namespace brindle::cleaner::empty_trash {

std::expected<models::DeleteResult, std::string> empty_trash(bool dry_run,
                                                             events::EventSink& sink) {
    const auto home = platform::home_dir();
    if (!home) return std::unexpected(std::string("No home directory."));
    const std::filesystem::path trash = platform::user_trash_dir(*home);
    // A link there that leads nowhere (its disk unplugged) is a Trash not reached, not none.
    if (!platform::file_stat(trash, /*follow_links=*/true)) {
        const auto own = platform::file_stat(trash, /*follow_links=*/false);
        if (!own || own->type != platform::FileType::Symlink) return models::DeleteResult{};
    }
    auto opened = platform::OpenTrash::open(trash, *home, places::reached(trash.native()));
    if (!opened) return std::unexpected("read Trash: " + opened.error());
    auto names = opened->entry_names();
    if (!names) return std::unexpected("read Trash: " + names.error());
    std::vector<DeleteTarget> targets;
    targets.reserve(names->size());
    for (std::string& name : *names) {
        const std::filesystem::path entry = trash / "files" / name;
        DeleteTarget target;
        target.path = text::lossy_utf8(entry.native());
        target.on_disk = entry;
        target.name = std::move(name);
        targets.push_back(std::move(target));
    }
    models::DeleteResult result;
    // Every step works in the folders opened above, whatever their names lead to by now.
    const int files = opened->files_fd();
    if (!targets.empty()) {
        result = run_deletion_loop(
            targets, dry_run, sink,
            [&](const DeleteTarget& target) -> std::expected<std::uint64_t, std::string> {
                return permanent::path_size_at(files, target.name);
            },
            [&](const DeleteTarget& target,
                std::uint64_t) -> std::expected<std::uint64_t, ActionFailure> {
                auto removed = permanent::remove_entry(files, target.name, target.path);
                if (removed) opened->remove_info(target.name);
                return removed;
            });
    }
    if (!dry_run) opened->remove_leftovers(platform::file_clock_unix_seconds());
    return result;
}

}  // namespace brindle::cleaner::empty_trash
