#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stat.hpp"

struct dirent64;

namespace brindle::platform {

// What a walked entry is. Below the root it is the listing's own type (a symbolic link is a
// `Symlink`, never its target); the root's is its target's. `Unreadable` marks a step that
// yielded no entry: a root that does not exist, a directory that cannot be opened or listed
// to the end, an entry whose type cannot be read.
enum class EntryKind : std::uint8_t { File, Directory, Symlink, Other, Unreadable };

// One step of a walk. The views stay valid until the walker's next `next()` call.
struct WalkEntry {
    // The root as given; below it, the parent's path, "/" and the name (raw bytes, not text).
    std::string_view path;
    // The last component (raw bytes); for the root, its last component, or the whole root when
    // it has none (such as "/").
    std::string_view name;
    // 0 for the root, 1 for its children, and so on. An unreadable directory listing is
    // reported at the directory's own depth.
    int depth = 0;
    EntryKind kind = EntryKind::Unreadable;
    // The errno of the failure for `Unreadable`, else 0.
    int error = 0;
    // Set on the second step of a directory under `WalkOptions::post_order`, once everything
    // below it has been walked.
    bool after_children = false;
};

// Tuning for a walk.
struct WalkOptions {
    // At most this many directory descriptors are held at once (at least 2). Deeper than this,
    // the listings of outer directories are read ahead and their descriptors closed, then
    // reopened through ".." (checked by device and inode) on the way back up.
    std::size_t max_open_dirs = 64;
    // Off: a root that is a symbolic link is reported as `Symlink` and not entered, and the root
    // is opened with O_NOFOLLOW, so a root swapped for a link meanwhile is not entered either.
    bool follow_root_link = true;
    // Stay on the root's mount: a directory on another one (a mount point, a bind mount of the
    // same file system too, told apart by mount id on its open descriptor) is reported but not
    // entered.
    bool one_file_system = false;
    // Report every `Directory` step a second time, with `after_children` set, once what is below
    // it has been walked; also when it was not entered (skipped, not openable, another file
    // system), then right after it. The order for taking a tree apart.
    bool post_order = false;
    // The open directory the root is looked up in. With a descriptor, the root is a name in that
    // directory (one component, or "." for the directory itself), every step's path starts with
    // it, and a link on the way to the directory cannot redirect the walk. AT_FDCWD: the root
    // is a path.
    int root_dir_fd = AT_FDCWD;
};

// The one directory walker of the system: depth first, pre-order, each directory's entries in
// the order its listing gives them, the root first at depth 0.
//
// - The root is followed when it is a symbolic link; links below it are reported as `Symlink`
//   and never followed. Every directory is opened relative to its parent's descriptor with
//   O_NOFOLLOW, so a directory swapped for a link mid-walk is not entered.
// - Types come from the listing (d_type); only where the file system gives none is the entry's
//   metadata read. Other metadata is read only on request (`stat`).
// - Mount points are crossed unless `one_file_system` is set. Paths may grow beyond PATH_MAX:
//   nothing opens a full path below the root. A root holding a NUL byte is one `Unreadable`
//   step (EINVAL): the system would read it cut short.
// - Failures never end the walk: each is one `Unreadable` step and the walk goes on with the
//   next entry, so each caller counts or drops them by its own rule. Out of descriptors
//   (EMFILE, ENFILE) the walker gives up its ancestors' descriptors and tries again; when that
//   cannot help, the directory's step carries that error, which callers that sum a tree must
//   take as a walk cut short. A parked ancestor that cannot be reached again (moved meanwhile)
//   is one `Unreadable` step: the rest of it is skipped and the walk goes on above it.
//
// Usage:
//   DirWalker walker(root);
//   while (const WalkEntry* entry = walker.next()) {
//       if (entry->kind == EntryKind::Directory && skip(*entry)) walker.skip_descend();
//   }
//
// Not thread-safe; one walker belongs to one thread.
class DirWalker {
  public:
    // A walk of `root`; nothing is read before the first `next`.
    explicit DirWalker(const std::filesystem::path& root, WalkOptions options = {});
    ~DirWalker();
    DirWalker(const DirWalker&) = delete;
    DirWalker& operator=(const DirWalker&) = delete;

    // The next step, or null when the walk is over (and on every call after that). A
    // `Directory` entry is entered on the following call unless `skip_descend` is called first.
    const WalkEntry* next();

    // Do not enter the directory last returned by `next` (nothing below it is walked). No effect
    // for any other kind of entry.
    void skip_descend();

    // The metadata of the entry last returned by `next`, read once and kept: without following
    // a link below the root, after following one for the root. None for an unreadable step or
    // when the metadata cannot be read (the entry vanished meanwhile).
    std::optional<FileStat> stat();

    // The descriptor of the directory that holds the entry last returned by `next`, for opening
    // the entry relative to it at any depth (AT_FDCWD for the root). Valid until the next `next`.
    int parent_fd() const { return entry_parent_fd_; }

    // Removes the entry last returned by `next` without following a link: relative to its
    // parent's descriptor (the root by its path), with rmdir for an `after_children` step and
    // unlink for anything else. Returns 0, or the errno of the failure.
    // Requires: the step is not `Unreadable`.
    int remove();

  private:
    struct Frame;

    const WalkEntry* start();
    const WalkEntry* enter_pending();
    const WalkEntry* unreadable(std::size_t path_length, std::size_t name_offset, int depth,
                                int error);
    void push(int fd, int depth, std::size_t name_offset);
    // The frame's next record from its descriptor; null at the end (`error` 0) or on a failure
    // (`error` its errno).
    const dirent64* next_record(Frame& frame, int& error);
    void release_buffer(Frame& frame);
    void park_outer_frames(std::size_t keep_open);
    static bool same_directory(int fd, const Frame& frame);
    int reopen_from_root(std::size_t index, int& error);
    const WalkEntry* pop();
    void close_frame(Frame& frame);
    const WalkEntry* leave(std::size_t path_length, std::size_t name_offset, int depth,
                           int parent_fd);

    // A directory step whose second step is still owed (`post_order`) while it is not entered.
    struct PendingLeave {
        std::size_t path_length = 0;
        std::size_t name_offset = 0;
        int depth = 0;
        int parent_fd = -1;
    };

    WalkOptions options_;
    std::string path_;
    std::vector<Frame> frames_;
    std::size_t open_dirs_ = 0;
    std::size_t park_floor_ = 0;  // frames below this index hold no descriptor
    bool started_ = false;
    bool descend_pending_ = false;
    WalkEntry entry_;
    std::size_t entry_name_offset_ = 0;
    int entry_parent_fd_ = -1;
    bool stat_read_ = false;
    std::optional<FileStat> stat_;
    std::optional<std::uint64_t> root_mount_;
    std::optional<PendingLeave> pending_leave_;
    std::vector<std::unique_ptr<char[]>> spare_buffers_;  // listing buffers of closed frames
};

// What a `walk_tree` visitor answers for an entry.
enum class WalkAction : std::uint8_t { Continue, SkipDescend, Stop };

// Walks `root` with a `DirWalker`, calling `visit(const WalkEntry&, DirWalker&)` for every step
// (unreadable ones included); the visitor may call the walker's `stat`.
template <typename Visit>
void walk_tree(const std::filesystem::path& root, Visit&& visit, WalkOptions options = {}) {
    DirWalker walker(root, options);
    while (const WalkEntry* entry = walker.next()) {
        const WalkAction action = visit(*entry, walker);
        if (action == WalkAction::Stop) return;
        if (action == WalkAction::SkipDescend) walker.skip_descend();
    }
}

}  // namespace brindle::platform
