#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dir_walker.hpp"
#include "platform/file_stat.hpp"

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

// Whether a walked entry is a directory once links are followed through any chain: a
// `Directory`, or a `Symlink` whose final target is one. False for everything else.
bool leads_to_directory(const WalkEntry& entry);

// Calls `visit(const WalkEntry& child, bool is_directory, DirWalker& walker)` for each direct
// child of `dir` in the order its listing gives them, through the one directory walker (`dir`
// itself is followed when it is a link; `is_directory` is `leads_to_directory`; the visitor may
// call the walker's `stat`). Children whose entry cannot be read are skipped. A path that is
// missing or not a directory has no children and is no failure. Fails with the system's text
// for the cause when `dir` cannot be opened (or its listing fails before its first entry); a
// listing that breaks off later keeps the children it gave. `options` tune the walker (with
// `follow_root_link` off, a `dir` that is a link has no children).
template <typename Visit>
std::expected<void, std::string> for_each_child(const std::filesystem::path& dir, Visit&& visit,
                                                WalkOptions options = {}) {
    DirWalker walker(dir, options);
    const WalkEntry* root = walker.next();
    if (root == nullptr || root->kind != EntryKind::Directory) return {};
    bool listed_any = false;
    while (const WalkEntry* entry = walker.next()) {
        if (entry->depth == 0) {
            if (!listed_any) return std::unexpected(error_text(entry->error));
            break;
        }
        listed_any = true;
        if (entry->kind == EntryKind::Unreadable) continue;
        walker.skip_descend();
        visit(*entry, leads_to_directory(*entry), walker);
    }
    return {};
}

// The direct children of `dir`, collected by `for_each_child` (same order, skips and failure).
std::expected<std::vector<DirChild>, std::string> list_children(const std::filesystem::path& dir);

// The names of the entries of the open directory `dir_fd` (none for -1) in listing order (raw
// bytes), by `for_each_child` relative to it, so a link in the directory's place is never
// followed to another.
std::expected<std::vector<std::string>, std::string> entry_names(int dir_fd);

// `list_children` for a folder that must be listable: a `dir` that is missing or is not a
// directory (links followed) fails with the system's text, as opening it for listing would ("No
// such file or directory", "Not a directory").
std::expected<std::vector<DirChild>, std::string> list_directory(const std::filesystem::path& dir);

}  // namespace brindle::platform
