#include "dev_stores/listing.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "dev_stores/cache.hpp"
#include "platform/dir_listing.hpp"
#include "platform/dir_walker.hpp"
#include "platform/file_stat.hpp"
#include "scanner/util.hpp"
#include "text/lossy.hpp"

namespace brindle::dev_stores {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDefaultPageLimit = 20;

// The path the page is given for an entry: its own bytes, a backslash kept, or "" when they are
// not UTF-8. Text with U+FFFD in place of such bytes could name another entry (a name holding a
// real U+FFFD), so the page can neither open nor delete one without a path.
std::string listed_path(std::string_view native) {
    return text::is_valid_utf8(native) ? std::string(native) : std::string();
}

// A non-directory's own length, a link's the length of the text it holds (what deleting it
// frees), never its target's; 0 when its metadata cannot be read.
std::uint64_t non_directory_size(platform::DirWalker& walker) {
    auto stat = walker.stat();
    return stat ? stat->size : 0;
}

// Whether an entry is browsable as a folder: a directory itself, never a link to one, so a
// listing never lists or measures what a link points at.
bool is_folder(const platform::WalkEntry& entry) {
    return entry.kind == platform::EntryKind::Directory;
}

// Calls `visit(entry, is_folder, walker)` for each direct child of `folder` whose type can be
// read. A folder that is missing or not a directory has no children.
template <typename Visit>
std::expected<void, std::string> walk_children(const fs::path& folder, Visit&& visit) {
    auto listed = platform::for_each_child(
        folder, [&](const platform::WalkEntry& entry, bool, platform::DirWalker& walker) {
            visit(entry, is_folder(entry), walker);
        });
    if (!listed) return std::unexpected("read_dir: " + listed.error());
    return {};
}

models::FolderFileEntry file_entry(const platform::WalkEntry& entry, platform::DirWalker& walker) {
    return models::FolderFileEntry{text::lossy_utf8(entry.name), listed_path(entry.path),
                                   non_directory_size(walker)};
}

// Whether a cached listing was made in the form `walk_listing` makes now. Older builds gave a
// backslash as "/" (the path no longer ends with the name) and the lossy text of a name that is
// not UTF-8 (indistinguishable from a real U+FFFD), and a link to a folder as a folder with its
// target's size; a subfolder may also have been swapped for a link since. Such a listing is
// walked again.
bool in_current_form(const models::FolderListing& listing) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    for (const models::SubfolderEntry& folder : listing.folders) {
        if (folder.path.empty()) continue;
        if (folder.name.find(kReplacement) != std::string::npos) return false;
        if (folder.path.size() <= folder.name.size() || !folder.path.ends_with(folder.name) ||
            folder.path[folder.path.size() - folder.name.size() - 1] != '/')
            return false;
        const auto stat = platform::file_stat(fs::path(folder.path), /*follow_links=*/false);
        if (stat && stat->type == platform::FileType::Symlink) return false;
    }
    return true;
}

}  // namespace

std::optional<ClassifiedEntry> classify_dir_entry(const platform::WalkEntry& entry) {
    if (entry.kind == platform::EntryKind::Unreadable) return std::nullopt;
    return ClassifiedEntry{fs::path(entry.path), is_folder(entry)};
}

std::expected<models::FolderListing, std::string> walk_listing(const fs::path& folder) {
    models::FolderListing listing;
    models::FolderFilesAggregate files;
    auto walked = walk_children(
        folder, [&](const platform::WalkEntry& entry, bool is_dir, platform::DirWalker& walker) {
            if (is_dir) {
                listing.folders.push_back(models::SubfolderEntry{
                    text::lossy_utf8(entry.name), listed_path(entry.path),
                    scanner::util::dir_size_cached(fs::path(entry.path)).bytes});
            } else {
                ++files.count;
                files.size_bytes += non_directory_size(walker);
            }
        });
    if (!walked) return std::unexpected(std::move(walked.error()));
    std::stable_sort(listing.folders.begin(), listing.folders.end(),
                     [](const auto& a, const auto& b) { return a.size_bytes > b.size_bytes; });
    if (files.count > 0) listing.files = files;
    return listing;
}

std::expected<models::FolderListing, std::string> list_folders_for_path(std::string_view folder) {
    auto cached = cache::load_folder(folder);
    if (!cached) return std::unexpected(std::move(cached.error()));
    if (*cached && in_current_form(**cached)) return std::move(**cached);
    auto listing = walk_listing(fs::path(std::string(folder)));
    if (!listing) return listing;
    if (auto saved = cache::save_folder(folder, *listing); !saved) {
        return std::unexpected(std::move(saved.error()));
    }
    return listing;
}

std::expected<std::vector<models::FolderFileEntry>, std::string> collect_immediate_files(
    const fs::path& folder) {
    std::vector<models::FolderFileEntry> files;
    auto walked = walk_children(
        folder, [&](const platform::WalkEntry& entry, bool is_dir, platform::DirWalker& walker) {
            if (!is_dir) files.push_back(file_entry(entry, walker));
        });
    if (!walked) return std::unexpected(std::move(walked.error()));
    return files;
}

std::expected<models::FolderFilesPage, std::string> list_files_page(const fs::path& folder,
                                                                    std::uint64_t offset,
                                                                    std::uint64_t limit) {
    auto files = collect_immediate_files(folder);
    if (!files) return std::unexpected(std::move(files.error()));
    // std::string orders by unsigned bytes, so names compare in UTF-8 byte order.
    std::sort(files->begin(), files->end(), [](const auto& a, const auto& b) {
        if (a.size_bytes != b.size_bytes) return a.size_bytes > b.size_bytes;
        return a.name < b.name;
    });
    models::FolderFilesPage page;
    page.total_count = files->size();
    for (const auto& file : *files) page.total_bytes += file.size_bytes;
    if (limit == 0) limit = kDefaultPageLimit;
    const std::uint64_t first = std::min<std::uint64_t>(offset, page.total_count);
    const std::uint64_t taken = std::min<std::uint64_t>(limit, page.total_count - first);
    page.entries.assign(
        std::make_move_iterator(files->begin() + static_cast<std::ptrdiff_t>(first)),
        std::make_move_iterator(files->begin() + static_cast<std::ptrdiff_t>(first + taken)));
    const std::uint64_t end = offset > std::numeric_limits<std::uint64_t>::max() - taken
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : offset + taken;
    page.has_more = end < page.total_count;
    return page;
}

}  // namespace brindle::dev_stores
