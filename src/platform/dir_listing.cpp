/*
 * Builds directory listings on `for_each_child`. `list_children` collects each child's path, kind
 * and followed-link directory flag. `entry_names` collects the raw names in an already open
 * directory. `list_directory` first requires the path to lead to a directory, so a missing path
 * fails instead of giving an empty list.
 */
#include "platform/dir_listing.hpp"

#include <cerrno>
#include <utility>

#include "platform/file_stat.hpp"

namespace brindle::platform {

bool leads_to_directory(const WalkEntry& entry) {
    if (entry.kind == EntryKind::Directory) return true;
    if (entry.kind != EntryKind::Symlink) return false;
    // A symlink counts only when `file_stat`, called with `true`, succeeds and reports a
    // directory; a dangling link or a failed lookup gives false.
    auto target = file_stat(std::filesystem::path(entry.path), true);
    return target && target->type == FileType::Directory;
}

std::expected<std::vector<DirChild>, std::string> list_children(const std::filesystem::path& dir) {
    std::vector<DirChild> children;
    auto listed = for_each_child(dir, [&](const WalkEntry& entry, bool is_directory, DirWalker&) {
        children.push_back(
            DirChild{std::filesystem::path(std::string(entry.path)), entry.kind, is_directory});
    });
    if (!listed) return std::unexpected(std::move(listed.error()));
    return children;
}

std::expected<std::vector<std::string>, std::string> entry_names(int dir_fd) {
    std::vector<std::string> names;
    // A negative descriptor gives an empty list without listing anything.
    if (dir_fd < 0) return names;
    WalkOptions options;
    options.follow_root_link = false;
    options.root_dir_fd = dir_fd;
    auto listed = for_each_child(
        ".", [&](const WalkEntry& child, bool, DirWalker&) { names.emplace_back(child.name); },
        options);
    if (!listed) return std::unexpected(std::move(listed.error()));
    return names;
}

std::expected<std::vector<DirChild>, std::string> list_directory(const std::filesystem::path& dir) {
    auto root = file_stat(dir, true);
    if (!root) return std::unexpected(std::move(root.error()));
    if (root->type != FileType::Directory) return std::unexpected(error_text(ENOTDIR));
    return list_children(dir);
}

}  // namespace brindle::platform
