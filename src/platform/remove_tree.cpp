#include "platform/remove_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "paths/text.hpp"

namespace brindle::platform {

int remove_tree(const std::filesystem::path& path,
                const std::function<void(const WalkEntry&)>& between_steps) {
    const std::string target(paths::without_trailing_separators(path.native()));
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ::unlink(target.c_str()) == 0 ? 0 : errno;

    WalkOptions options;
    options.follow_root_link = false;
    options.one_file_system = true;
    options.post_order = true;
    DirWalker walker(target, options);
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

}  // namespace brindle::platform
