/*
 * Walks a tree depth first, with a stack of frames, one for each directory being listed, each
 * reading raw `getdents64` records into its own buffer. `next()` moves through the walk in a fixed
 * order: `start` reports the root, a pending descent opens the last `Directory` entry relative to
 * its parent's descriptor and pushes a frame, an owed post-order step is emitted, and otherwise
 * the top frame yields its next child or is popped once finished. Every entry's views point into
 * the one `path_` buffer, which is cut back to the frame's path before each child name is
 * appended. Past `max_open_dirs`, outer frames are parked: the rest of their listing is read into
 * memory and the descriptor closed, then reopened on the way back up and checked by device and
 * inode.
 */
#include "platform/dir_walker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "paths/components.hpp"
#include "platform/fd.hpp"
#include "platform/stat_convert.hpp"

namespace brindle::platform {

namespace {

// A record copied out of a listing buffer, so a parked frame keeps the rest of its listing after
// its buffer goes back to the spares.
struct ListedEntry {
    std::string name;
    unsigned char type;
};

// Matches exactly "." and ".."; the checks stop at the first NUL, so a one-byte name is never read
// past its end.
bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// `DT_UNKNOWN` falls to `Other` here; `next()` replaces that guess by reading the entry's
// metadata.
EntryKind kind_of_dirent(unsigned char type) {
    switch (type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Directory;
        case DT_LNK:
            return EntryKind::Symlink;
        default:
            return EntryKind::Other;
    }
}

EntryKind kind_of_file_type(FileType type) {
    switch (type) {
        case FileType::Regular:
            return EntryKind::File;
        case FileType::Directory:
            return EntryKind::Directory;
        case FileType::Symlink:
            return EntryKind::Symlink;
        case FileType::Other:
            break;
    }
    return EntryKind::Other;
}

// The bytes of listing read at once, as the C library's directory streams read them.
constexpr std::size_t kListingBytes = 32 * 1024;

}  // namespace

// One directory being listed. While it holds a descriptor its entries come from `fd` through
// `buffer` (the system's records, read straight: a directory stream would cost two more calls
// per directory to check the descriptor); once parked, from `listed`, read ahead before the
// descriptor was closed.
struct DirWalker::Frame {
    // -1 while parked or after closing. The top frame always holds one: parking never reaches it,
    // and `pop` reopens a parent before that parent becomes the top.
    int fd = -1;
    std::unique_ptr<char[]> buffer;  // while listing from `fd`
    // Offsets into `buffer`; when they are equal the buffer is used up and `next_record` refills
    // it.
    std::size_t buffer_next = 0;
    std::size_t buffer_end = 0;
    std::vector<ListedEntry> listed;
    std::size_t listed_next = 0;
    // Set when the frame is parked; from then on its entries come from `listed`, also after it is
    // reopened.
    bool from_list = false;
    // Listing consumed; the next pass of `next()` pops the frame.
    bool finished = false;
    int list_error = 0;  // a listing failure met while reading ahead, reported after the list
    // Length of `path_` up to the end of this directory's own name; children are appended after
    // it.
    std::size_t path_length = 0;
    // Where this directory's name starts in `path_`, used to reopen it by name and for its
    // post-order step.
    std::size_t name_offset = 0;
    int depth = 0;
    // Identity recorded when the frame is parked and compared when it is reopened.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

DirWalker::DirWalker(const std::filesystem::path& root, WalkOptions options)
    : options_(options), path_(root.native()) {
    // A limit of 0 or 1 becomes 2, so the top directory and one more descriptor can be held at
    // once.
    options_.max_open_dirs = std::max<std::size_t>(options_.max_open_dirs, 2);
}

DirWalker::~DirWalker() {
    // Parked frames hold no descriptor and only give back their buffers.
    for (Frame& frame : frames_) close_frame(frame);
}

void DirWalker::close_frame(Frame& frame) {
    release_buffer(frame);
    // `open_dirs_` counts live descriptors only, so it drops only when one was really closed.
    if (frame.fd < 0) return;
    ::close(frame.fd);
    frame.fd = -1;
    --open_dirs_;
}

void DirWalker::release_buffer(Frame& frame) {
    if (frame.buffer) spare_buffers_.push_back(std::move(frame.buffer));
}

const dirent64* DirWalker::next_record(Frame& frame, int& error) {
    error = 0;
    // Records have variable length (`d_reclen`). For example, a 96-byte read holding records of
    // 32, 24 and 40 bytes serves three calls before the next read. A read of 0 is the end of the
    // listing.
    if (frame.buffer_next == frame.buffer_end) {
        const ssize_t read = ::getdents64(frame.fd, frame.buffer.get(), kListingBytes);
        if (read <= 0) {
            // A folder removed while it is listed reads ENOENT: its listing has ended, as the C
            // library's readdir has it.
            if (read < 0 && errno != ENOENT) error = errno;
            return nullptr;
        }
        frame.buffer_next = 0;
        frame.buffer_end = static_cast<std::size_t>(read);
    }
    const auto* record = reinterpret_cast<const dirent64*>(frame.buffer.get() + frame.buffer_next);
    frame.buffer_next += record->d_reclen;
    return record;
}

const WalkEntry* DirWalker::unreadable(std::size_t path_length, std::size_t name_offset, int depth,
                                       int error) {
    // The path is cut to the failing item's own path so the step names it. Setting `stat_read_`
    // with no value makes `stat()` return none without a system call.
    path_.resize(path_length);
    entry_ = WalkEntry{std::string_view(path_), std::string_view(path_).substr(name_offset), depth,
                       EntryKind::Unreadable, error};
    stat_read_ = true;
    stat_.reset();
    descend_pending_ = false;
    return &entry_;
}

const WalkEntry* DirWalker::start() {
    started_ = true;
    const std::string_view root(path_);
    const auto last = paths::last_component(root);
    // For a root "a/b/", `name` is "b" while `path` keeps "a/b/". For "/", which has no last
    // component, the offset is 0 and `name` is the whole root.
    entry_name_offset_ = last ? static_cast<std::size_t>(last->data() - root.data()) : 0;
    // The root alone keeps its name's trailing separators in `path`, not in `name`.
    const std::size_t name_length = last ? last->size() : root.size();
    // A root that `system_path` rejects becomes an EINVAL step before any system call.
    if (system_path(path_) == nullptr)
        return unreadable(path_.size(), entry_name_offset_, 0, EINVAL);
    struct stat st {};
    // The root's metadata is kept, so `stat()` on the root costs nothing more.
    const int rc = ::fstatat(options_.root_dir_fd, path_.c_str(), &st,
                             options_.follow_root_link ? 0 : AT_SYMLINK_NOFOLLOW);
    if (rc != 0) return unreadable(path_.size(), entry_name_offset_, 0, errno);
    stat_ = to_file_stat(st);
    stat_read_ = true;
    entry_ = WalkEntry{root, root.substr(entry_name_offset_, name_length), 0,
                       kind_of_file_type(stat_->type), 0};
    // `parent_fd()` on the root gives `root_dir_fd`, AT_FDCWD by default.
    entry_parent_fd_ = options_.root_dir_fd;
    descend_pending_ = entry_.kind == EntryKind::Directory;
    // The root's second step is owed from now on. If the root is entered, `enter_pending` clears
    // it and the frame owes it instead; otherwise it comes right after the root.
    if (options_.post_order && descend_pending_)
        pending_leave_ = PendingLeave{path_.size(), entry_name_offset_, 0, options_.root_dir_fd};
    return &entry_;
}

// Reuses a spare buffer when there is one. `path_length` is taken from `path_` as `enter_pending`
// leaves it, ending at the directory's own name.
void DirWalker::push(int fd, int depth, std::size_t name_offset) {
    Frame frame;
    frame.fd = fd;
    if (spare_buffers_.empty()) {
        frame.buffer = std::make_unique_for_overwrite<char[]>(kListingBytes);
    } else {
        frame.buffer = std::move(spare_buffers_.back());
        spare_buffers_.pop_back();
    }
    frame.path_length = path_.size();
    frame.name_offset = name_offset;
    frame.depth = depth;
    frames_.push_back(std::move(frame));
    ++open_dirs_;
    park_outer_frames(options_.max_open_dirs);
}

void DirWalker::park_outer_frames(std::size_t keep_open) {
    // Parks from the outermost open frame upward and never the top one. Example: limit 2 with
    // frames 0, 1 and 2 open parks frame 0 and leaves `park_floor_` at 1.
    while (open_dirs_ > keep_open && park_floor_ + 1 < frames_.size()) {
        Frame& frame = frames_[park_floor_++];
        struct stat st {};
        if (::fstat(frame.fd, &st) == 0) {
            frame.device = static_cast<std::uint64_t>(st.st_dev);
            frame.inode = static_cast<std::uint64_t>(st.st_ino);
        }
        // A frame that was parked before and then reopened already reads from its list; only its
        // descriptor is given up.
        if (!frame.from_list) {
            std::vector<ListedEntry> rest;
            // A read failure lands in `list_error`, and `next()` reports it after the entries read
            // so far.
            while (const dirent64* d = next_record(frame, frame.list_error))
                if (!is_dot_or_dot_dot(d->d_name)) rest.push_back({d->d_name, d->d_type});
            frame.listed = std::move(rest);
            frame.listed_next = 0;
            frame.from_list = true;
            release_buffer(frame);
        }
        ::close(frame.fd);
        frame.fd = -1;
        --open_dirs_;
    }
}

bool DirWalker::same_directory(int fd, const Frame& frame) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == frame.device &&
           static_cast<std::uint64_t>(st.st_ino) == frame.inode;
}

// Opens frames 0 through `index` in turn: the root by its path relative to `root_dir_fd`, each
// later frame by its own name relative to the previous descriptor, with O_NOFOLLOW. Each
// descriptor is closed once the next is open, and any identity mismatch fails with ESTALE.
int DirWalker::reopen_from_root(std::size_t index, int& error) {
    int fd = -1;
    for (std::size_t i = 0; i <= index; ++i) {
        const Frame& frame = frames_[i];
        int next = -1;
        if (i == 0) {
            const std::string root(path_, 0, frame.path_length);
            next = ::openat(
                options_.root_dir_fd, root.c_str(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC | (options_.follow_root_link ? 0 : O_NOFOLLOW));
        } else {
            // An outer frame's path is a prefix of the current `path_`, so its name can still be
            // cut out of it.
            const std::string name(path_, frame.name_offset, frame.path_length - frame.name_offset);
            next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(fd);
        }
        if (next < 0) {
            error = errno;
            return -1;
        }
        if (!same_directory(next, frame)) {
            ::close(next);
            error = ESTALE;
            return -1;
        }
        fd = next;
    }
    return fd;
}

// Returns null when the walk simply goes on; otherwise it returns the `Unreadable` step for a
// parent that could not be reached again.
const WalkEntry* DirWalker::pop() {
    Frame inner = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty() || frames_.back().fd >= 0) {
        close_frame(inner);
        return nullptr;
    }
    // Reopen the parked parent through "..", and only when it is still the same directory: a
    // directory moved meanwhile must not be listed in another place.
    Frame& outer = frames_.back();
    int error = ESTALE;
    // ".." can only be reached from the inner descriptor while it is still open; without it,
    // `error` stays ESTALE for the fallback.
    int fd = inner.fd >= 0 ? ::openat(inner.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd >= 0 && !same_directory(fd, outer)) {
        ::close(fd);
        fd = -1;
    } else if (fd < 0 && inner.fd >= 0) {
        error = errno;
    }
    close_frame(inner);
    // The inner directory was moved away (or ran out of descriptors): the parent may still be
    // where it was, reached again from the root by names.
    if (fd < 0) fd = reopen_from_root(frames_.size() - 1, error);
    if (fd >= 0) {
        outer.fd = fd;
        ++open_dirs_;
        // Only the reopened top frame holds a descriptor; every frame below it stays parked.
        park_floor_ = frames_.size() - 1;
        return nullptr;
    }
    // Unreachable: what is left of it is skipped, and the walk goes on above it.
    outer.finished = true;
    outer.list_error = 0;
    return unreadable(outer.path_length, outer.name_offset, outer.depth, error);
}

// Opens the directory last returned: the root by its path under `root_dir_fd`, any deeper
// directory by name relative to its parent's descriptor with O_NOFOLLOW.
const WalkEntry* DirWalker::enter_pending() {
    descend_pending_ = false;
    const int depth = entry_.depth;
    // `path_` still holds the directory's path, NUL-terminated after its name.
    const int root_flags = options_.follow_root_link ? 0 : O_NOFOLLOW;
    auto open_dir = [&] {
        return depth == 0 ? ::openat(options_.root_dir_fd, path_.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC | root_flags)
                          : ::openat(entry_parent_fd_, path_.c_str() + entry_name_offset_,
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    };
    int fd = open_dir();
    // Out of descriptors: the ancestors' are given up (their listings read ahead) and the open
    // tried once more. When that frees none, the failure stands as the directory's.
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        const int error = errno;
        const std::size_t open_before = open_dirs_;
        park_outer_frames(1);
        fd = open_dirs_ < open_before ? open_dir() : -1;
        // When parking freed nothing, errno is set back to the first failure so the step reports
        // EMFILE or ENFILE; when the retry itself fails, its own errno stands.
        if (fd < 0 && open_dirs_ == open_before) errno = error;
    }
    if (fd < 0) return unreadable(path_.size(), entry_name_offset_, depth, errno);
    if (options_.one_file_system) {
        // Judged on the opened directory itself, so no swap after a look at its name can lead
        // onto another mount. The device would not do: a bind mount shares its file system's.
        const auto key = mount_key(fd, "");
        if (depth == 0) {
            root_mount_ = key;
        } else if (!key || !root_mount_ || *key != *root_mount_) {
            ::close(fd);
            return nullptr;
        }
    }
    push(fd, depth, entry_name_offset_);
    pending_leave_.reset();  // owed by the frame now, once its listing ends
    return nullptr;
}

void DirWalker::skip_descend() { descend_pending_ = false; }

// Builds the `after_children` step. `stat_read_` is cleared so `stat()` reads the directory
// afresh, and `parent_fd` is kept for `stat()` and `remove()`.
const WalkEntry* DirWalker::leave(std::size_t path_length, std::size_t name_offset, int depth,
                                  int parent_fd) {
    path_.resize(path_length);
    const std::string_view path(path_);
    std::string_view name = path.substr(name_offset);
    if (depth == 0) name = paths::last_component(path).value_or(path);
    entry_ = WalkEntry{path, name, depth, EntryKind::Directory, 0, true};
    entry_name_offset_ = name_offset;
    entry_parent_fd_ = parent_fd;
    stat_read_ = false;
    stat_.reset();
    descend_pending_ = false;
    pending_leave_.reset();
    return &entry_;
}

const WalkEntry* DirWalker::next() {
    if (!started_) return start();
    if (descend_pending_) {
        if (const WalkEntry* failure = enter_pending()) return failure;
    }
    // An owed step left here means the directory was not entered (skipped, not openable or on
    // another mount), so its second step follows it at once.
    if (pending_leave_) {
        const PendingLeave owed = *pending_leave_;
        return leave(owed.path_length, owed.name_offset, owed.depth, owed.parent_fd);
    }
    while (!frames_.empty()) {
        Frame& frame = frames_.back();
        if (frame.finished) {
            // Copied before `pop` destroys the frame.
            const std::size_t path_length = frame.path_length;
            const std::size_t name_offset = frame.name_offset;
            const int depth = frame.depth;
            if (const WalkEntry* failure = pop()) return failure;
            // After the pop, so that a parked parent has its descriptor again.
            if (options_.post_order)
                return leave(path_length, name_offset, depth,
                             frames_.empty() ? options_.root_dir_fd : frames_.back().fd);
            continue;
        }
        const char* name = nullptr;
        unsigned char type = DT_UNKNOWN;
        if (!frame.from_list) {
            int error = 0;
            const dirent64* d = next_record(frame, error);
            if (d == nullptr) {
                frame.finished = true;
                // The failure is reported at the directory's own depth; the frame is already
                // finished, so it is popped on the next call.
                if (error != 0)
                    return unreadable(frame.path_length, frame.name_offset, frame.depth, error);
                continue;
            }
            if (is_dot_or_dot_dot(d->d_name)) continue;
            name = d->d_name;
            type = d->d_type;
        } else {
            if (frame.listed_next == frame.listed.size()) {
                frame.finished = true;
                if (frame.list_error != 0)
                    return unreadable(frame.path_length, frame.name_offset, frame.depth,
                                      frame.list_error);
                continue;
            }
            const ListedEntry& listed = frame.listed[frame.listed_next++];
            name = listed.name.c_str();
            type = listed.type;
        }
        // Example: frame path "a/b" and name "c" give "a/b/c" with the name at offset 4; root "/"
        // and name "x" give "/x" with the name at offset 1.
        path_.resize(frame.path_length);
        if (path_.empty() || path_.back() != '/') path_.push_back('/');
        entry_name_offset_ = path_.size();
        path_.append(name);
        entry_parent_fd_ = frame.fd;
        stat_read_ = false;
        stat_.reset();
        EntryKind kind = kind_of_dirent(type);
        // Where the file system gives no type, the metadata is read without following a link and
        // kept, so a later `stat()` needs no second call; a failure, such as the entry having
        // vanished, becomes a step at the child's depth.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(frame.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return unreadable(path_.size(), entry_name_offset_, frame.depth + 1, errno);
            stat_ = to_file_stat(st);
            stat_read_ = true;
            kind = kind_of_file_type(stat_->type);
        }
        const std::string_view path(path_);
        entry_ = WalkEntry{path, path.substr(entry_name_offset_), frame.depth + 1, kind, 0};
        // A `Directory` is entered on the following `next()` unless `skip_descend` comes first;
        // its post-order step records this frame's descriptor as its parent.
        descend_pending_ = kind == EntryKind::Directory;
        if (options_.post_order && descend_pending_)
            pending_leave_ =
                PendingLeave{path_.size(), entry_name_offset_, frame.depth + 1, frame.fd};
        return &entry_;
    }
    // Reached once every frame is popped; later calls land here again, since nothing is pending
    // anymore.
    return nullptr;
}

// Read at most once per step: a failure leaves `stat_` empty and is not retried. The root follows
// a link only when `follow_root_link` is set.
std::optional<FileStat> DirWalker::stat() {
    if (!stat_read_) {
        stat_read_ = true;
        struct stat st {};
        int rc = 0;
        if (entry_.depth == 0)
            rc = ::fstatat(options_.root_dir_fd, path_.c_str(), &st,
                           options_.follow_root_link ? 0 : AT_SYMLINK_NOFOLLOW);
        else
            rc = ::fstatat(entry_parent_fd_, path_.c_str() + entry_name_offset_, &st,
                           AT_SYMLINK_NOFOLLOW);
        if (rc == 0) stat_ = to_file_stat(st);
    }
    return stat_;
}

int DirWalker::remove() {
    // Only an `after_children` step is removed as a directory; every other step is unlinked.
    const int flags = entry_.after_children ? AT_REMOVEDIR : 0;
    const int rc = entry_.depth == 0
                       ? ::unlinkat(options_.root_dir_fd, path_.c_str(), flags)
                       : ::unlinkat(entry_parent_fd_, path_.c_str() + entry_name_offset_, flags);
    return rc == 0 ? 0 : errno;
}

}  // namespace brindle::platform
