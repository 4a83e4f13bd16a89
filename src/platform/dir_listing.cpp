#include "platform/dir_listing.hpp"

#include "platform/file_stat.hpp"

namespace brindle::platform {

std::vector<DirChild> list_children(const std::filesystem::path& dir) {
    std::vector<DirChild> children;
    DirWalker walker(dir);
    while (const WalkEntry* entry = walker.next()) {
        if (entry->depth == 0) {
            if (entry->kind != EntryKind::Directory) break;
            continue;
        }
        if (entry->kind == EntryKind::Unreadable) continue;
        if (entry->kind == EntryKind::Directory) walker.skip_descend();
        DirChild child;
        child.path = std::filesystem::path(std::string(entry->path));
        child.kind = entry->kind;
        if (entry->kind == EntryKind::Directory) {
            child.is_directory = true;
        } else if (entry->kind == EntryKind::Symlink) {
            auto target = file_stat(child.path, true);
            child.is_directory = target && target->type == FileType::Directory;
        }
        children.push_back(std::move(child));
    }
    return children;
}

}  // namespace brindle::platform
