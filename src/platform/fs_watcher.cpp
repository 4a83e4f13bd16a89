#include "platform/fs_watcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/dir_walker.hpp"
#include "platform/fd.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"

namespace brindle::platform {

namespace {

namespace fs = std::filesystem;

// Writes, truncations, metadata, creations, deletions and moves; never reads, opens or plain
// closes. Every watch is added through a descriptor already open on the directory (whose
// "/proc/self/fd" link must be followed), so only directories take one and links never do.
constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK |
                                     IN_ONLYDIR;

// A directory opened only to name it: no read permission is needed, and a link is refused.
constexpr int kPlaceFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Contents of a new directory are reported in events of at most this many paths.
constexpr std::size_t kReportChunk = 1024;

constexpr auto kRootCheckInterval = std::chrono::milliseconds(400);

// Descriptors of the directories events came for last, kept so that the next event there needs
// no walk down from the root (and is immune to renames above it).
constexpr std::size_t kOpenDirs = 128;

// A directory whose parent could not be reached (a rename above it not yet read) is tried again
// after each read of events; what is still unsettled once every event has been read, or after
// this long while events keep coming, has the roots walked again.
constexpr auto kMostUnsettled = std::chrono::seconds(1);

// The path through which the directory open at `fd` is reached whatever its own path is, and
// however long.
std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A directory's device and inode.
using Identity = std::pair<std::uint64_t, std::uint64_t>;

std::optional<Identity> identity_of(int fd) { return fd_identity(fd); }

std::string limit_text() {
    std::string limit = "unknown";
    if (auto text = read_file("/proc/sys/fs/inotify/max_user_watches")) {
        limit = *text;
        while (!limit.empty() && (limit.back() == '\n' || limit.back() == ' ')) limit.pop_back();
    }
    return "the inotify watch limit (fs.inotify.max_user_watches = " + limit +
           ") is reached; folders added from now on are not watched";
}

// A root as given, without trailing separators ("/" stays).
std::string spelling_of(const fs::path& given) {
    std::string text = given.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

void append_name(std::string& path, std::string_view name) {
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
}

}  // namespace

class FsWatcher::Impl {
  public:
    Impl(int inotify_fd, int wake_fd, FsEventHandler handler, FsWarningHandler warn)
        : fd_(inotify_fd),
          wake_fd_(wake_fd),
          handler_(std::move(handler)),
          warn_(std::move(warn)) {}

    ~Impl() {
        stop_.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
        open_dirs_.clear();
        ::close(fd_);
        ::close(wake_fd_);
    }

    void start() {
        thread_ = std::thread([this] { deliver(); });
    }

    std::expected<void, std::string> watch_root(const fs::path& given) {
        const std::optional<fs::path> canonical = real_path(given);
        if (!canonical) {
            auto stat = file_stat(given, true);
            return std::unexpected(stat ? std::string("No such file or directory") : stat.error());
        }
        auto stat = file_stat(*canonical, true);
        if (!stat) return std::unexpected(stat.error());
        if (stat->type != FileType::Directory)
            return std::unexpected(std::string("Not a directory"));
        Fd dir(::open(canonical->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.ok()) return std::unexpected(error_text(errno));
        const Added top = add_directory(dir.get(), -1, canonical->native());
        if (top.wd < 0) return std::unexpected(error_text(top.error));
        {
            // Known before the walk, so that what changes meanwhile is spelled as given.
            std::lock_guard lock(mutex_);
            roots_.push_back({spelling_of(given), canonical->native(), top.wd});
        }
        if (!top.known) watch_below(dir.get(), top.wd, Walk::Register, {});
        return {};
    }

    std::size_t watch_count() const {
        std::lock_guard lock(mutex_);
        return nodes_.size();
    }

  private:
    // One watched directory, known by its watch (which inotify keeps across renames) and by its
    // device and inode: its parent's watch (none for a top directory, whose name is its whole
    // canonical path) and its name there. Paths are built on demand, so a rename is one update.
    struct Node {
        int parent = -1;
        std::string name;
        Identity id;
        std::vector<int> children;
        std::uint64_t seen = 0;  // the last walk of every root that found it
    };

    struct Root {
        std::string spelling;   // as given: the paths below it are reported so
        std::string canonical;  // where it resolved when last watched
        int wd = -1;            // -1 while the root is gone
    };

    enum class Walk : std::uint8_t {
        Register,  // a root at start: nothing reported, known subtrees skipped
        Report,    // a new directory: its contents reported as created
        Rescan,    // after lost events: every directory checked, nothing reported
    };

    struct Added {
        int wd = -1;
        bool known = false;
        int error = 0;       // errno when no watch was added
        bool moved = false;  // known, and found at another place than recorded
    };

    // An event whose directory could not be reached yet, to try again after later events.
    struct Retry {
        int wd = -1;
        std::string name;  // the new directory's name in `wd`; empty: check `wd`'s own place
    };

    // Requires: mutex_ held. The canonical path, as the watches stand.
    std::string path_of_locked(int wd) const {
        std::vector<const std::string*> names;
        for (int at = wd; at >= 0;) {
            auto it = nodes_.find(at);
            if (it == nodes_.end()) break;
            names.push_back(&it->second.name);
            at = it->second.parent;
        }
        std::string path;
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            if (path.empty())
                path = **it;
            else
                append_name(path, **it);
        }
        return path;
    }

    // Requires: mutex_ held. The path of `wd` below each root that holds it, in that root's own
    // spelling (a root given through a link is reported through the link), each text once; the
    // canonical path when no root holds it.
    std::vector<std::string> spellings_locked(int wd) const {
        std::vector<int> chain;
        for (int at = wd; at >= 0;) {
            auto it = nodes_.find(at);
            if (it == nodes_.end()) break;
            chain.push_back(at);
            at = it->second.parent;
        }
        std::vector<std::string> out;
        for (std::size_t k = 0; k < chain.size(); ++k) {
            for (const Root& root : roots_) {
                if (root.wd != chain[k]) continue;
                std::string path = root.spelling;
                for (std::size_t j = k; j-- > 0;) append_name(path, nodes_.at(chain[j]).name);
                if (std::ranges::find(out, path) == out.end()) out.push_back(std::move(path));
            }
        }
        if (out.empty()) out.push_back(path_of_locked(wd));
        return out;
    }

    // Requires: mutex_ held.
    bool is_ancestor_locked(int ancestor, int wd) const {
        for (int at = wd; at >= 0;) {
            if (at == ancestor) return true;
            auto it = nodes_.find(at);
            if (it == nodes_.end()) return false;
            at = it->second.parent;
        }
        return false;
    }

    // Requires: mutex_ held.
    void detach_locked(int wd, Node& node) {
        if (node.parent < 0) return;
        if (auto parent = nodes_.find(node.parent); parent != nodes_.end())
            std::erase(parent->second.children, wd);
        node.parent = -1;
    }

    // Requires: mutex_ held. Puts `wd` under `parent` as `name`; a move that would make a
    // directory its own ancestor (a stale record) is refused.
    void attach_locked(int wd, int parent, std::string_view name) {
        auto it = nodes_.find(wd);
        if (it == nodes_.end()) return;
        if (parent >= 0 && is_ancestor_locked(wd, parent)) {
            // The records of a move that was missed: the walk of every root puts them right.
            unsettled_locked();
            return;
        }
        Node& node = it->second;
        if (node.parent == parent && node.name == name) return;
        detach_locked(wd, node);
        node.name = std::string(name);
        node.parent = parent;
        if (parent >= 0) nodes_[parent].children.push_back(wd);
    }

    // Requires: mutex_ held. Forgets `wd` and everything below it; `remove_watches` also takes
    // the kernel's watches away (the directories still exist elsewhere).
    void forget_locked(int wd, bool remove_watches) {
        auto it = nodes_.find(wd);
        if (it == nodes_.end()) return;
        detach_locked(wd, it->second);
        std::vector<int> stack{wd};
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            auto node = nodes_.find(at);
            if (node == nodes_.end()) continue;
            stack.insert(stack.end(), node->second.children.begin(), node->second.children.end());
            if (remove_watches || at != wd) ::inotify_rm_watch(fd_, at);
            nodes_.erase(node);
            for (Root& root : roots_)
                if (root.wd == at) root.wd = -1;
        }
    }

    // Requires: mutex_ held. Warns once per kind of failure; the watch limit has its own text.
    void warn_unwatched_locked(int error, int parent, std::string_view name) {
        if (error == ENOENT || error == ENOTDIR) return;  // gone, or replaced: nothing to watch
        bool& warned = error == ENOSPC ? limit_warned_ : unwatchable_warned_;
        if (warned || !warn_) return;
        warned = true;
        if (error == ENOSPC) {
            warn_(limit_text());
            return;
        }
        std::string path = parent >= 0 ? path_of_locked(parent) : std::string();
        if (path.empty())
            path = std::string(name);
        else
            append_name(path, name);
        warn_("cannot watch " + path + ": " + error_text(error) +
              "; folders that cannot be watched are left out");
    }

    // Adds the watch of the directory open at `dir`, as `name` under `parent`. A directory that
    // is watched already (the same watch comes back for the same inode) is moved to this place
    // when it stands elsewhere.
    Added add_directory(int dir, int parent, std::string_view name) {
        const std::optional<Identity> id = identity_of(dir);
        std::lock_guard lock(mutex_);
        if (!id) {
            const int error = errno;
            warn_unwatched_locked(error, parent, name);
            return {-1, false, error};
        }
        const int wd = ::inotify_add_watch(fd_, fd_path(dir).c_str(), kWatchMask);
        if (wd < 0) {
            const int error = errno;
            warn_unwatched_locked(error, parent, name);
            return {-1, false, error};
        }
        if (auto known = nodes_.find(wd); known != nodes_.end()) {
            if (known->second.id == *id) {
                Node& node = known->second;
                node.seen = sweep_;
                if (parent < 0) return {wd, true};
                const int was_under = node.parent;
                const std::string was_named = node.name;
                attach_locked(wd, parent, name);
                const bool moved = node.parent != was_under || node.name != was_named;
                return {wd, true, 0, moved};
            }
            // A record left from an earlier holder of this watch number.
            forget_locked(wd, false);
        }
        Node& node = nodes_[wd];
        node.name = std::string(name);
        node.parent = parent;
        node.id = *id;
        node.seen = sweep_;
        if (parent >= 0) nodes_[parent].children.push_back(wd);
        return {wd, false};
    }

    // Watches the tree below the directory open at `dir` (watched as `top`) by a walk of the one
    // walker, each directory added relative to its parent's descriptor so that depth never
    // matters. In `Walk::Report`, what it holds is reported as created under each of `report_as`;
    // in `Walk::Rescan`, the directories it had to add or to move.
    void watch_below(int dir, int top, Walk mode, const std::vector<std::string>& report_as) {
        const std::string root = fd_path(dir);
        std::vector<int> wd_at_depth{top};
        std::vector<fs::path> report;
        walk_tree(root, [&](const WalkEntry& entry, DirWalker& walker) {
            if (entry.depth == 0) return WalkAction::Continue;
            if (mode == Walk::Report && entry.kind != EntryKind::Unreadable) {
                const std::string_view rel = entry.path.substr(root.size());
                for (const std::string& base : report_as)
                    report.emplace_back(base + std::string(rel));
                if (report.size() >= kReportChunk) deliver_paths(FsEventKind::Create, report);
            }
            if (entry.kind != EntryKind::Directory) return WalkAction::Continue;
            const std::size_t depth = static_cast<std::size_t>(entry.depth);
            const std::string name(entry.name);
            Fd child(::openat(walker.parent_fd(), name.c_str(), kPlaceFlags));
            const Added added = child.ok()
                                    ? add_directory(child.get(), wd_at_depth[depth - 1], name)
                                    : Added{-1, false, errno};
            if (added.wd < 0) {
                // No later directory can be watched either.
                if (added.error == ENOSPC) return WalkAction::Stop;
                return WalkAction::SkipDescend;
            }
            wd_at_depth.resize(depth + 1);
            wd_at_depth[depth] = added.wd;
            // Found only now, or elsewhere than recorded: what happened in it was not read, or
            // was reported at its old place.
            if (mode == Walk::Rescan && (!added.known || added.moved)) {
                const std::string_view rel = entry.path.substr(root.size());
                for (const std::string& base : report_as)
                    report.emplace_back(base + std::string(rel));
            }
            // A directory already watched has its subtree watched too.
            if (added.known && mode != Walk::Rescan) return WalkAction::SkipDescend;
            return WalkAction::Continue;
        });
        if (!report.empty()) deliver_paths(FsEventKind::Create, report);
    }

    void deliver_paths(FsEventKind kind, std::vector<fs::path>& paths, bool overflow = false) {
        handler_(FsEvent{kind, std::move(paths), overflow});
        paths.clear();
    }

    static FsEventKind kind_of(std::uint32_t mask) {
        if (mask & (IN_CREATE | IN_MOVED_TO)) return FsEventKind::Create;
        if (mask & (IN_DELETE | IN_DELETE_SELF | IN_MOVED_FROM)) return FsEventKind::Remove;
        if (mask & (IN_MODIFY | IN_ATTRIB)) return FsEventKind::Modify;
        return FsEventKind::Other;
    }

    // Requires: the delivery thread. A descriptor on the directory of `wd` (valid until the next
    // call), reached from the nearest kept ancestor or from the top by the names the watches
    // know, each step checked against the inode it names; -1 when the names lead elsewhere (a
    // rename not yet read) or the directory is gone. Directories below a top are kept, tops are
    // not: a removed directory's watch goes only once no descriptor holds it, and nothing but
    // the directory's own watch tells when a top is removed.
    int directory_of(int wd) {
        struct Step {
            std::string name;
            Identity id;
        };
        std::vector<Step> steps;
        int base = AT_FDCWD;
        {
            std::lock_guard lock(mutex_);
            for (int at = wd; at >= 0;) {
                auto node = nodes_.find(at);
                if (node == nodes_.end()) return -1;
                auto kept = std::ranges::find(open_dirs_, at, &OpenDir::wd);
                if (kept != open_dirs_.end() && kept->id == node->second.id) {
                    // The most recently used stand last.
                    std::rotate(kept, kept + 1, open_dirs_.end());
                    base = open_dirs_.back().fd.get();
                    break;
                }
                steps.push_back({node->second.name, node->second.id});
                at = node->second.parent;
            }
        }
        if (steps.empty()) return base;
        const bool from_top = base == AT_FDCWD;
        Fd at;
        int from = base;
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            // A top directory is named by its canonical path.
            const int flags = from == AT_FDCWD ? (O_PATH | O_DIRECTORY | O_CLOEXEC) : kPlaceFlags;
            Fd next(::openat(from, step->name.c_str(), flags));
            if (!next.ok() || identity_of(next.get()) != step->id) return -1;
            at = std::move(next);
            from = at.get();
        }
        if (steps.size() == 1 && from_top) {
            top_dir_ = std::move(at);
            return top_dir_.get();
        }
        if (open_dirs_.size() >= kOpenDirs) open_dirs_.erase(open_dirs_.begin());
        open_dirs_.push_back({wd, steps.front().id, std::move(at)});
        return open_dirs_.back().fd.get();
    }

    // Requires: the delivery thread.
    void drop_dead_dirs() {
        std::erase_if(open_dirs_, [](const OpenDir& kept) {
            struct stat st {};
            return ::fstat(kept.fd.get(), &st) != 0 || st.st_nlink == 0;
        });
    }

    bool known(int wd) const {
        std::lock_guard lock(mutex_);
        return nodes_.contains(wd);
    }

    // Requires: the delivery thread. Watches the directory `name` that appeared in `parent`: the
    // one standing there now, found through the parent's descriptor. One watched already (a
    // move inside the tree) takes its new place; a new one is watched with its tree, and what
    // it holds is reported. False when the parent cannot be reached yet.
    bool adopt(int parent, const std::string& name) {
        const int dir = directory_of(parent);
        if (dir < 0) return !known(parent);
        Fd child(::openat(dir, name.c_str(), kPlaceFlags));
        // Gone again, or no directory: the events that say so follow.
        if (!child.ok()) return true;
        const Added added = add_directory(child.get(), parent, name);
        if (added.wd < 0 || added.known) return true;
        std::vector<std::string> report_as;
        {
            std::lock_guard lock(mutex_);
            report_as = spellings_locked(added.wd);
        }
        watch_below(child.get(), added.wd, Walk::Report, report_as);
        return true;
    }

    // Requires: the delivery thread. After `wd` was moved: when it does not stand at the place
    // the watches know (its parent, under its name), it left the tree, and its watches go. A move
    // inside the tree was read before this, and put it at its new place. False when the parent
    // cannot be reached yet.
    bool check_place(int wd) {
        int parent = -1;
        std::string name;
        Identity id;
        {
            std::lock_guard lock(mutex_);
            auto node = nodes_.find(wd);
            if (node == nodes_.end()) return true;
            if (node->second.parent < 0) {
                // A root moved away: looked for at its path from now on.
                forget_locked(wd, true);
                return true;
            }
            parent = node->second.parent;
            name = node->second.name;
            id = node->second.id;
        }
        const int dir = directory_of(parent);
        if (dir < 0) return !known(parent);
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            Identity{st.st_dev, st.st_ino} == id)
            return true;
        std::lock_guard lock(mutex_);
        auto node = nodes_.find(wd);
        if (node != nodes_.end() && node->second.parent == parent && node->second.name == name)
            forget_locked(wd, true);
        return true;
    }

    void on_overflow() {
        std::vector<fs::path> spellings;
        {
            std::lock_guard lock(mutex_);
            for (const Root& root : roots_)
                if (root.wd >= 0) spellings.emplace_back(root.spelling);
        }
        deliver_paths(FsEventKind::Other, spellings, true);
        // Creations and moves of directories may be among the lost events.
        rescan();
    }

    // Requires: mutex_ held. The records may not match the tree (a move read too late to be
    // followed): the roots are walked again once events pause.
    void unsettled_locked() {
        if (!unsettled_) unsettled_since_ = std::chrono::steady_clock::now();
        unsettled_ = true;
    }

    // Requires: the delivery thread. Walks every root again: each directory found takes its
    // place (a new one is watched), and the records of directories no longer found anywhere in
    // the roots go with their watches.
    void rescan() {
        std::vector<std::pair<int, std::vector<std::string>>> tops;
        {
            std::lock_guard lock(mutex_);
            unsettled_ = false;
            ++sweep_;
            for (const Root& root : roots_) {
                if (root.wd < 0) continue;
                tops.emplace_back(root.wd, spellings_locked(root.wd));
                nodes_.at(root.wd).seen = sweep_;
            }
        }
        retries_.clear();
        for (const auto& [top, spellings] : tops) {
            const int dir = directory_of(top);
            if (dir < 0) continue;
            Fd own(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
            if (own.ok()) watch_below(own.get(), top, Walk::Rescan, spellings);
        }
        std::lock_guard lock(mutex_);
        std::vector<int> gone;
        for (const auto& [wd, node] : nodes_) {
            if (node.seen == sweep_) continue;
            const auto parent = nodes_.find(node.parent);
            if (parent == nodes_.end() || parent->second.seen == sweep_) gone.push_back(wd);
        }
        for (int wd : gone) forget_locked(wd, true);
    }

    void on_event(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            on_overflow();
            return;
        }
        const std::string name = event.len > 0
                                     ? std::string(event.name, ::strnlen(event.name, event.len))
                                     : std::string();
        const bool is_dir = (event.mask & IN_ISDIR) != 0;
        std::vector<fs::path> paths;
        enum class Then : std::uint8_t { Nothing, Adopt, CheckPlace } then = Then::Nothing;
        {
            std::lock_guard lock(mutex_);
            if (event.mask & IN_IGNORED) {
                forget_locked(event.wd, false);
                return;
            }
            if (!nodes_.contains(event.wd)) return;
            for (std::string& path : spellings_locked(event.wd)) {
                if (!name.empty()) append_name(path, name);
                paths.emplace_back(std::move(path));
            }
            if (is_dir && (event.mask & (IN_CREATE | IN_MOVED_TO)))
                then = Then::Adopt;
            else if (event.mask & IN_MOVE_SELF)
                then = Then::CheckPlace;
            else if (event.mask & IN_UNMOUNT)
                forget_locked(event.wd, false);
        }
        deliver_paths(kind_of(event.mask), paths);
        // A directory removed, or replaced by a rename, goes (and its watch with it) only once no
        // descriptor holds it: let go of the kept ones that are dead.
        if (is_dir && (event.mask & (IN_DELETE | IN_MOVED_TO))) drop_dead_dirs();
        if (then == Then::Adopt && !adopt(event.wd, name)) retries_.push_back({event.wd, name});
        if (then == Then::CheckPlace && !check_place(event.wd)) retries_.push_back({event.wd, {}});
    }

    // Requires: the delivery thread.
    void retry() {
        std::vector<Retry> due;
        due.swap(retries_);
        for (Retry& r : due) {
            const bool done = r.name.empty() ? check_place(r.wd) : adopt(r.wd, r.name);
            if (!done) retries_.push_back(std::move(r));
        }
    }

    // Requires: the delivery thread. Whether every event the kernel holds has been read.
    bool caught_up() const {
        int queued = 0;
        return ::ioctl(fd_, FIONREAD, &queued) == 0 && queued == 0;
    }

    // Requires: the delivery thread.
    void check_lost_roots() {
        std::vector<std::size_t> lost;
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < roots_.size(); ++i) {
                Root& root = roots_[i];
                // A nested root moved elsewhere inside another tree no longer stands at its path.
                if (root.wd >= 0 && nodes_.contains(root.wd) &&
                    path_of_locked(root.wd) != root.canonical)
                    root.wd = -1;
                if (root.wd < 0) lost.push_back(i);
            }
        }
        for (std::size_t i : lost) {
            std::string spelling;
            {
                std::lock_guard lock(mutex_);
                spelling = roots_[i].spelling;
            }
            // Looked for as given: a root given through a link follows the link as it is now.
            const std::optional<fs::path> canonical = real_path(spelling);
            if (!canonical) continue;
            Fd dir(::open(canonical->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!dir.ok()) continue;
            const Added added = add_directory(dir.get(), -1, canonical->native());
            if (added.wd < 0) continue;
            std::vector<std::string> report_as;
            {
                std::lock_guard lock(mutex_);
                roots_[i].wd = added.wd;
                roots_[i].canonical = canonical->native();
                report_as = spellings_locked(added.wd);
            }
            std::vector<fs::path> back(report_as.begin(), report_as.end());
            deliver_paths(FsEventKind::Create, back);
            if (!added.known) watch_below(dir.get(), added.wd, Walk::Report, report_as);
        }
    }

    // Requires: the delivery thread. Once every event has been read, no later one can settle
    // what is still open: the roots are walked again, before any event that comes after.
    void settle() {
        bool unsettled = false;
        std::chrono::steady_clock::time_point since;
        {
            std::lock_guard lock(mutex_);
            if (!retries_.empty()) unsettled_locked();
            unsettled = unsettled_;
            since = unsettled_since_;
        }
        if (unsettled &&
            (caught_up() || std::chrono::steady_clock::now() - since >= kMostUnsettled))
            rescan();
    }

    bool any_root_lost() const {
        std::lock_guard lock(mutex_);
        return std::ranges::any_of(roots_, [](const Root& r) { return r.wd < 0; });
    }

    void deliver() {
        alignas(inotify_event) char buffer[64 * 1024];
        auto last_check = std::chrono::steady_clock::now();
        while (!stop_.load(std::memory_order_acquire)) {
            const bool any_lost = any_root_lost();
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            const int timeout = any_lost ? static_cast<int>(kRootCheckInterval.count()) : -1;
            const int ready = ::poll(fds, 2, timeout);
            if (stop_.load(std::memory_order_acquire)) return;
            if (ready < 0 && errno != EINTR) {
                handler_(std::unexpected("poll: " + error_text(errno)));
                return;
            }
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                const ssize_t got = ::read(fd_, buffer, sizeof buffer);
                if (got < 0 && errno != EINTR && errno != EAGAIN) {
                    handler_(std::unexpected("read: " + error_text(errno)));
                    return;
                }
                for (ssize_t at = 0; got > 0 && at < got;) {
                    // The kernel pads each record to the header's alignment.
                    const auto* whole = reinterpret_cast<const inotify_event*>(buffer + at);
                    on_event(*whole);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + whole->len);
                }
            }
            // Later events have put renames above them right by now.
            if (!retries_.empty()) retry();
            settle();
            top_dir_ = Fd();
            const auto now = std::chrono::steady_clock::now();
            if (any_lost && now - last_check >= kRootCheckInterval) {
                last_check = now;
                check_lost_roots();
            }
        }
    }

    struct OpenDir {
        int wd = -1;
        Identity id;
        Fd fd;
    };

    int fd_;
    int wake_fd_;
    FsEventHandler handler_;
    FsWarningHandler warn_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    std::unordered_map<int, Node> nodes_;
    std::vector<Root> roots_;
    bool limit_warned_ = false;
    bool unwatchable_warned_ = false;
    std::uint64_t sweep_ = 0;
    bool unsettled_ = false;
    std::chrono::steady_clock::time_point unsettled_since_;

    // Delivery thread only.
    std::vector<OpenDir> open_dirs_;
    Fd top_dir_;
    std::vector<Retry> retries_;
};

FsWatcher::FsWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FsWatcher::~FsWatcher() = default;

std::expected<std::unique_ptr<FsWatcher>, std::string> FsWatcher::create(FsEventHandler handler,
                                                                         FsWarningHandler warn) {
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return std::unexpected("inotify: " + error_text(errno));
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected("inotify: " + error_text(error));
    }
    auto impl = std::make_unique<Impl>(fd, wake, std::move(handler), std::move(warn));
    try {
        impl->start();
    } catch (const std::system_error& error) {
        return std::unexpected("inotify: " + std::string(error.what()));
    }
    return std::unique_ptr<FsWatcher>(new FsWatcher(std::move(impl)));
}

std::expected<void, std::string> FsWatcher::watch_recursive(const fs::path& root) {
    return impl_->watch_root(root);
}

std::size_t FsWatcher::watch_count() const { return impl_->watch_count(); }

}  // namespace brindle::platform
