#include "cleaner/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "cleaner/path_checks.hpp"
#include "cleaner/permanent.hpp"
#include "paths/text.hpp"
#include "places/places.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/trash.hpp"
#include "platform/trash_dir.hpp"
#include "text/lossy.hpp"

namespace brindle::cleaner::trash {
namespace {

// What reached the Trash of a moved entry: the entry as it lies there now, measured as a
// removal would measure it.
std::uint64_t moved_size(const platform::TrashedEntry& entry) {
    return permanent::path_size_at(entry.files.get(), entry.name);
}

// Each entry of the Downloads folder to the Trash on its own but those changed since its
// measuring (every entry judged before the first moves: a move changes the status time of the
// entry's other names), counting what of each reached the Trash as the folder's item counts it
// (a link nothing).
std::expected<std::uint64_t, ActionFailure> move_contents(
    const DeleteTarget& target, const std::filesystem::path& home,
    std::optional<platform::PlaceIdentity> trash_reached) {
    auto folder = open_seen_folder(target);
    if (!folder) return std::unexpected(folder.error().text());
    auto judged = permanent::judge_contents(folder->get(), target);
    if (!judged) return std::unexpected(ActionFailure{std::move(judged.error())});
    const std::string shown(paths::without_trailing_separators(target.on_disk.native()));
    const std::filesystem::path real_folder = target.place();
    std::uint64_t moved_bytes = 0;
    std::optional<std::string> first;
    std::vector<std::string> kept;
    for (const permanent::JudgedEntry& entry : *judged) {
        const std::string& name = entry.name;
        if (!entry.size) {
            kept.push_back(name);
            continue;
        }
        const std::string path = shown + "/" + name;
        const platform::TrashItem item{folder->get(), name, path, real_folder};
        auto moved = platform::move_to_trash(item, home, trash_reached);
        if (moved) {
            moved_bytes += permanent::content_size_at(moved->files.get(), moved->name);
            continue;
        }
        if (first) continue;
        // Gone since the listing: another deletion took it.
        if (struct stat st{};
            ::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT)
            continue;
        first = std::string(kStoppedAtEntryText) + text::lossy_utf8(path) +
                " to the Trash: " + moved.error();
    }
    if (first) return std::unexpected(ActionFailure{std::move(*first), moved_bytes});
    if (!kept.empty())
        return std::unexpected(ActionFailure{permanent::kept_text(target, kept), moved_bytes});
    return moved_bytes;
}

}  // namespace

models::DeleteResult move_targets_to_trash(const std::vector<DeleteTarget>& targets, bool dry_run,
                                           events::EventSink& sink) {
    // Targets are refused without a home, so it is known when one is acted on.
    const std::filesystem::path home = platform::home_dir().value_or("/");
    const auto trash_reached = places::reached(platform::user_trash_dir(home).native());
    const DeleteAction move = [&](const DeleteTarget& target,
                                  std::uint64_t) -> std::expected<std::uint64_t, ActionFailure> {
        if (target.contents_only) return move_contents(target, home, trash_reached);
        auto parent = open_seen_parent(target);
        if (!parent) return std::unexpected(parent.error().text());
        const platform::TrashItem item{parent->get(), target.name, target.on_disk.native(),
                                       target.parent->folder()};
        auto moved = platform::move_to_trash(item, home, trash_reached);
        if (!moved) return std::unexpected(std::move(moved.error()));
        return moved_size(*moved);
    };
    return run_deletion_loop(targets, dry_run, sink, permanent::measure_target, move);
}

models::DeleteResult move_paths_to_trash(const std::vector<std::string>& paths, bool dry_run,
                                         events::EventSink& sink) {
    return move_targets_to_trash(checked_targets(paths), dry_run, sink);
}

models::DeleteResult move_paths_to_trash(
    const std::vector<std::string>& paths, const std::vector<std::string>& roots, bool dry_run,
    events::EventSink& sink, const std::vector<std::optional<std::int64_t>>& measured_at) {
    return move_targets_to_trash(checked_targets(paths, roots, measured_at), dry_run, sink);
}

}  // namespace brindle::cleaner::trash
