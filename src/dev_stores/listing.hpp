#pragma once

// Folder listings and file pages for drilling down into a folder: its subfolders with their
// whole-tree sizes (cached in `folders.json`), and its direct files one page at a time.
// No state and no locks of their own; safe to call from several threads at once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/folders.hpp"

namespace brindle::platform {
struct WalkEntry;
}

namespace brindle::dev_stores {

// A directory entry once classified.
struct ClassifiedEntry {
    std::filesystem::path path;
    // A directory itself. A link is never one, whatever it points at: listings measure a link as
    // itself and never browse through it.
    bool is_dir = false;
};

// The entry's full path and whether it is a directory (links not followed); none when its type
// cannot be read.
std::optional<ClassifiedEntry> classify_dir_entry(const platform::WalkEntry& entry);

// Every entry's `path` is its own path, a backslash kept; an entry whose path is not UTF-8 has the
// path "" (its text could name another entry), so it is shown but can be neither opened nor
// deleted.

// The folder's direct subfolders, sized in full by `scanner::util::dir_size_cached` and sorted
// largest first (equal sizes in listing order), and the count and total size of its other
// entries, links to folders among them (each its own length, a link's never its target's, 0 when
// unreadable; `files` none when there are none). `folder` itself is followed when it is a link
// (a Downloads folder kept elsewhere is still listed). A path
// that is missing or not a directory gives an empty listing; a folder that cannot be opened
// gives "read_dir: " and the cause.
std::expected<models::FolderListing, std::string> walk_listing(const std::filesystem::path& folder);

// The folder's listing from the cache under `folder` exactly as given, whatever its age, unless an
// older build made it (a subfolder's path not ending in its name, or a name holding U+FFFD) or a
// subfolder of it is now a link; else
// walked (`walk_listing`) and cached, the empty listing of a missing path included. Fails with
// the cache's error or the walk's.
std::expected<models::FolderListing, std::string> list_folders_for_path(std::string_view folder);

// The folder's direct non-directory entries, in listing order, sized as `walk_listing` sizes
// them. Empty for a path that is missing or not a directory; "read_dir: " and the cause when it
// cannot be opened.
std::expected<std::vector<models::FolderFileEntry>, std::string> collect_immediate_files(
    const std::filesystem::path& folder);

// One page of the folder's direct files, largest first and equal sizes by name in byte order:
// `limit` entries (20 when 0) after the first `offset`, with the count and size of all of them.
// Never cached.
std::expected<models::FolderFilesPage, std::string> list_files_page(
    const std::filesystem::path& folder, std::uint64_t offset, std::uint64_t limit);

}  // namespace brindle::dev_stores
