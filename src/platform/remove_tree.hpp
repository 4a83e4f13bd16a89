#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/dir_walker.hpp"

namespace brindle::platform {

// Removes the entry `name` of the open directory `dir_fd` for good without following a link: a
// symbolic link or any other non-directory is unlinked, a directory is taken apart from the
// bottom through the one directory walker, relative to open directories (openat with
// O_NOFOLLOW, unlinkat), so a directory swapped for a link meanwhile leads nowhere outside.
// Never descends into another mount (judged by mount id, so a bind mount of the same file system
// counts): a mount point inside keeps its content and its own removal fails (EBUSY), and an entry
// that is itself a mount point is left whole with EBUSY. No depth
// limit. Removes all it can and returns 0, or the errno of the first failure ("not found" for a
// missing entry, EINVAL for a name that is not one component or holds a NUL byte). What vanishes
// below the entry while it is taken apart (another deletion took it) is no failure.
// `between_steps` (a test seam) is called with every walk step before it is acted on.
int remove_tree(int dir_fd, const std::string& name,
                const std::function<void(const WalkEntry&)>& between_steps = {});

// Where a removal first failed.
struct RemoveFailure {
    // The errno, 0 when everything went.
    int error = 0;
    // The entry that could not be removed (or listed), relative to the folder the removal started
    // in: `name` itself, or a path below it that starts with `name` and a separator.
    std::string path;
    // What this removal itself took away, as the measuring counts it: the length of every file
    // it unlinked (and of the entry itself when that is a file or a link).
    std::uint64_t freed = 0;
};

// `remove_tree` of `name` in `dir_fd`, also telling which entry failed first and what went.
RemoveFailure remove_tree_noting_failure(
    int dir_fd, const std::string& name,
    const std::function<void(const WalkEntry&)>& between_steps = {});

// `remove_tree` of a path: its last component in the folder its other components lead to (links
// on the way followed, a trailing separator ignored).
int remove_tree(const std::filesystem::path& path,
                const std::function<void(const WalkEntry&)>& between_steps = {});

}  // namespace brindle::platform
