#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dir_walker.hpp"

namespace brindle::platform {

// One direct child of a listed directory.
struct DirChild {
    // The directory's path, "/" and the child's name (raw bytes).
    std::filesystem::path path;
    // The listing's type: a symbolic link is a `Symlink`, never its target.
    EntryKind kind = EntryKind::Other;
    // Whether the child is a directory once links are followed (a link to a directory counts).
    bool is_directory = false;
};

// The direct children of `dir` in the order its listing gives them, through the one directory
// walker (`dir` itself is followed when it is a link). Children whose entry cannot be read are
// left out; a directory that cannot be listed (missing, not a directory, no permission) gives
// what was listed before the failure, which is nothing when it cannot be opened.
std::vector<DirChild> list_children(const std::filesystem::path& dir);

}  // namespace brindle::platform
