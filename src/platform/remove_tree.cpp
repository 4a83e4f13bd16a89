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

RemoveFailure remove_entry(int dir_fd, const std::string& name,
                           const std::function<void(const WalkEntry&)>& between_steps) {
    auto at_top = [&](int error, std::uint64_t freed = 0) {
        return RemoveFailure{error, error == 0 ? "" : name, freed};
    };
    if (system_path(name) == nullptr) return at_top(EINVAL);
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return at_top(errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(dir_fd, name.c_str(), 0) != 0) return at_top(errno);
        // What the measuring counts of an entry on its own: a file's length, a link's.
        const bool counted = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
        return at_top(0, counted ? static_cast<std::uint64_t>(st.st_size) : 0);
    }
    // What is mounted there (a bind mount of a folder elsewhere, say) is not the folder's own.
    if (is_mount_point(dir_fd, name)) return at_top(EBUSY);

    WalkOptions options;
    options.follow_root_link = false;
    options.one_file_system = true;
    options.post_order = true;
    options.root_dir_fd = dir_fd;
    DirWalker walker(name, options);
    RemoveFailure first;
    auto note = [&](int error, std::string_view path) {
        if (first.error != 0) return;
        first.error = error;
        first.path = std::string(path);
    };
    while (const WalkEntry* entry = walker.next()) {
        if (between_steps) between_steps(*entry);
        // Gone meanwhile: another deletion took it, which is what this one was to do.
        if (entry->kind == EntryKind::Unreadable) {
            if (entry->error != ENOENT) note(entry->error, entry->path);
            continue;
        }
        // A directory goes on its second step, once it is empty.
        if (entry->kind == EntryKind::Directory && !entry->after_children) continue;
        // Only what this removal itself unlinks counts, as the measuring counts it: files.
        std::uint64_t size = 0;
        if (entry->kind == EntryKind::File) {
            if (auto file = walker.stat()) size = file->size;
        }
        if (const int error = walker.remove(); error == 0)
            first.freed += size;
        else if (error != ENOENT)
            note(error, entry->path);
    }
    return first;
}

}  // namespace

int remove_tree(int dir_fd, const std::string& name,
                const std::function<void(const WalkEntry&)>& between_steps) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return EINVAL;
    return remove_entry(dir_fd, name, between_steps).error;
}

RemoveFailure remove_tree_noting_failure(
    int dir_fd, const std::string& name,
    const std::function<void(const WalkEntry&)>& between_steps) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return RemoveFailure{EINVAL, name};
    return remove_entry(dir_fd, name, between_steps);
}

int remove_tree(const std::filesystem::path& path,
                const std::function<void(const WalkEntry&)>& between_steps) {
    return remove_entry(AT_FDCWD, std::string(paths::without_trailing_separators(path.native())),
                        between_steps)
        .error;
}

}  // namespace brindle::platform
