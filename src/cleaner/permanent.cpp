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

namespace brindle::cleaner::permanent {

std::uint64_t path_size_at(int dir_fd, const std::string& name) {
    if (platform::system_path(name) == nullptr) return 0;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    // Only the link goes, so only the link counts.
    if (S_ISLNK(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    // A mount point is not removed, so nothing of it is freed.
    if (S_ISDIR(st.st_mode) && platform::is_mount_point(dir_fd, name)) return 0;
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

std::expected<void, std::string> remove_target(const DeleteTarget& target) {
    auto parent = open_seen_parent(target);
    if (!parent) return std::unexpected(parent.error().text());
    if (const int error = platform::remove_tree(parent->get(), target.name); error != 0) {
        return std::unexpected(platform::os_error_text(error));
    }
    return {};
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
