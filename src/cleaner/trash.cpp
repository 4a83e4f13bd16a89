#include "cleaner/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "cleaner/path_checks.hpp"
#include "cleaner/permanent.hpp"
#include "paths/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/trash.hpp"
#include "text/lossy.hpp"

namespace brindle::cleaner::trash {
namespace {

// Each entry of the Downloads folder to the Trash on its own; what was moved, measured just
// before its move.
std::expected<std::uint64_t, ActionFailure> move_contents(const DeleteTarget& target,
                                                          const std::filesystem::path& home,
                                                          std::optional<std::int64_t> scanned_at) {
    auto folder = open_seen_folder(target);
    if (!folder) return std::unexpected(folder.error().text());
    auto names = platform::entry_names(folder->get());
    if (!names) return std::unexpected(ActionFailure{std::move(names.error())});
    const std::string shown(paths::without_trailing_separators(target.on_disk.native()));
    const std::filesystem::path real_folder = target.place();
    std::uint64_t moved_bytes = 0;
    std::optional<std::string> first;
    std::optional<std::string> kept;
    for (const std::string& name : *names) {
        const auto size = permanent::entry_size(folder->get(), name, target);
        if (!size) {
            if (!kept) kept = permanent::kept_text(target, name);
            continue;
        }
        const std::string path = shown + "/" + name;
        const platform::TrashItem item{folder->get(), name, path, real_folder};
        auto moved = platform::move_to_trash(item, home, scanned_at);
        if (moved) {
            moved_bytes += *size;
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
    if (first || kept)
        return std::unexpected(ActionFailure{std::move(first ? *first : *kept), moved_bytes});
    return moved_bytes;
}

}  // namespace

models::DeleteResult move_targets_to_trash(const std::vector<DeleteTarget>& targets, bool dry_run,
                                           events::EventSink& sink,
                                           std::optional<std::int64_t> scanned_at) {
    // Targets are refused without a home, so it is known when one is acted on.
    const std::filesystem::path home = platform::home_dir().value_or("/");
    return run_deletion_loop(
        targets, dry_run, sink, permanent::measure_target,
        [&](const DeleteTarget& target,
            std::uint64_t measured) -> std::expected<std::uint64_t, ActionFailure> {
            if (target.contents_only) return move_contents(target, home, scanned_at);
            auto parent = open_seen_parent(target);
            if (!parent) return std::unexpected(parent.error().text());
            const platform::TrashItem item{parent->get(), target.name, target.on_disk.native(),
                                           target.parent->folder()};
            auto moved = platform::move_to_trash(item, home, scanned_at);
            if (!moved) return std::unexpected(std::move(moved.error()));
            // One rename took the whole of it.
            return measured;
        });
}

models::DeleteResult move_paths_to_trash(const std::vector<std::string>& paths, bool dry_run,
                                         events::EventSink& sink) {
    return move_targets_to_trash(checked_targets(paths), dry_run, sink);
}

models::DeleteResult move_paths_to_trash(
    const std::vector<std::string>& paths, const std::vector<std::string>& roots, bool dry_run,
    events::EventSink& sink, const std::vector<std::optional<std::int64_t>>& measured_at,
    std::optional<std::int64_t> scanned_at) {
    return move_targets_to_trash(checked_targets(paths, roots, measured_at, scanned_at), dry_run,
                                 sink, scanned_at);
}

}  // namespace brindle::cleaner::trash
