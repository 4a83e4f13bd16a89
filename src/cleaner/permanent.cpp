#include "cleaner/permanent.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "cleaner/path_checks.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/fd.hpp"
#include "platform/file_stat.hpp"
#include "platform/remove_tree.hpp"
#include "scanner/util.hpp"
#include "text/lossy.hpp"

namespace brindle::cleaner::permanent {

std::uint64_t path_size_at(int dir_fd, const std::string& name) {
    if (platform::system_path(name) == nullptr) return 0;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    // Only the link goes, so only the link counts.
    if (S_ISLNK(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    // A mount point is not removed, so nothing of it is freed: a file bound there from another
    // volume as much as a folder.
    if (platform::is_mount_point(dir_fd, name)) return 0;
    platform::WalkOptions options;
    options.follow_root_link = false;
    options.one_file_system = true;
    options.root_dir_fd = dir_fd;
    return scanner::util::dir_size_walked(name, options).bytes;
}

std::uint64_t path_size(const std::filesystem::path& path) {
    return path_size_at(AT_FDCWD, std::string(paths::without_trailing_separators(path.native())));
}

std::expected<std::uint64_t, std::string> measure_target(const DeleteTarget& target) {
    auto parent = open_seen_parent(target);
    if (!parent) {
        if (parent.error().changed) return std::unexpected(parent.error().text());
        // Gone already: its removal fails with the system's text.
        return 0;
    }
    return path_size_at(parent->get(), target.name);
}

std::expected<void, ActionFailure> remove_entry(int dir_fd, const std::string& name,
                                                std::string_view shown) {
    const platform::RemoveFailure failure = platform::remove_tree_noting_failure(dir_fd, name);
    if (failure.error == 0) return {};
    std::string text = platform::os_error_text(failure.error);
    if (failure.path.size() > name.size() && failure.path.starts_with(name)) {
        const std::string_view below = std::string_view(failure.path).substr(name.size());
        text = std::string(kStoppedBelowText) +
               std::string(paths::without_trailing_separators(shown)) + text::lossy_utf8(below) +
               ": " + text;
    }
    // Measured again whatever failed: even the entry's own last step may come after the rest went.
    return std::unexpected(ActionFailure{std::move(text), path_size_at(dir_fd, name)});
}

std::expected<void, ActionFailure> remove_target(const DeleteTarget& target) {
    auto parent = open_seen_parent(target);
    if (!parent) return std::unexpected(parent.error().text());
    return remove_entry(parent->get(), target.name, target.path);
}

models::DeleteResult delete_targets_permanently(const std::vector<DeleteTarget>& targets,
                                                bool dry_run, events::EventSink& sink) {
    return run_deletion_loop(targets, dry_run, sink, measure_target, remove_target);
}

models::DeleteResult delete_paths_permanently(const std::vector<std::string>& paths, bool dry_run,
                                              events::EventSink& sink) {
    return delete_targets_permanently(checked_targets(paths), dry_run, sink);
}

}  // namespace brindle::cleaner::permanent
