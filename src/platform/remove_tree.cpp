#include "platform/remove_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "paths/text.hpp"
#include "platform/fd.hpp"

namespace brindle::platform {
namespace {

int remove_entry(int dir_fd, const std::string& name,
                 const std::function<void(const WalkEntry&)>& between_steps) {
    if (system_path(name) == nullptr) return EINVAL;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir_fd, name.c_str(), 0) == 0 ? 0 : errno;
    // What is mounted there (a bind mount of a folder elsewhere, say) is not the folder's own.
    if (is_mount_point(dir_fd, name)) return EBUSY;

    WalkOptions options;
    options.follow_root_link = false;
    options.one_file_system = true;
    options.post_order = true;
    options.root_dir_fd = dir_fd;
    DirWalker walker(name, options);
    int first_error = 0;
    auto note = [&](int error) {
        if (first_error == 0) first_error = error;
    };
    while (const WalkEntry* entry = walker.next()) {
        if (between_steps) between_steps(*entry);
        if (entry->kind == EntryKind::Unreadable) {
            note(entry->error);
            continue;
        }
        // A directory goes on its second step, once it is empty.
        if (entry->kind == EntryKind::Directory && !entry->after_children) continue;
        if (const int error = walker.remove(); error != 0) note(error);
    }
    return first_error;
}

}  // namespace

int remove_tree(int dir_fd, const std::string& name,
                const std::function<void(const WalkEntry&)>& between_steps) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return EINVAL;
    return remove_entry(dir_fd, name, between_steps);
}

int remove_tree(const std::filesystem::path& path,
                const std::function<void(const WalkEntry&)>& between_steps) {
    return remove_entry(AT_FDCWD, std::string(paths::without_trailing_separators(path.native())),
                        between_steps);
}

}  // namespace brindle::platform
