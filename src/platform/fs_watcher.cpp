#include "platform/fs_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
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
#include "platform/file_stat.hpp"
#include "platform/files.hpp"

namespace brindle::platform {

namespace {

namespace fs = std::filesystem;

// Writes, truncations, metadata, creations, deletions and moves; never reads, opens or plain
// closes. Links are never followed and only directories take a watch.
constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK |
                                     IN_ONLYDIR | IN_DONT_FOLLOW;

// Contents of a new directory are reported in events of at most this many paths.
constexpr std::size_t kReportChunk = 1024;

constexpr auto kRootCheckInterval = std::chrono::milliseconds(400);

std::string limit_text() {
    std::string limit = "unknown";
    if (auto text = read_file("/proc/sys/fs/inotify/max_user_watches")) {
        limit = *text;
        while (!limit.empty() && (limit.back() == '\n' || limit.back() == ' ')) limit.pop_back();
    }
    return "the inotify watch limit (fs.inotify.max_user_watches = " + limit +
           ") is reached; folders added from now on are not watched";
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
        const std::string root = canonical->native();
        const auto [wd, error] = register_tree(root, -1, {}, Walk::Register);
        if (wd < 0) return std::unexpected(error_text(error));
        std::lock_guard lock(mutex_);
        roots_.push_back({root, wd});
        return {};
    }

    std::size_t watch_count() const {
        std::lock_guard lock(mutex_);
        return nodes_.size();
    }

  private:
    // One watched directory: its parent's watch (none for a top directory, whose name is its
    // whole path) and its name there. Paths are built on demand, so a rename is one update.
    struct Node {
        int parent = -1;
        std::string name;
        std::vector<int> children;
    };

    struct Root {
        std::string path;
        int wd = -1;  // -1 while the root is gone
    };

    enum class Walk : std::uint8_t {
        Register,  // a root at start: nothing reported, known subtrees skipped
        Report,    // a new directory: its contents reported as created
        Rescan,    // after lost events: every directory checked, nothing reported
    };

    struct Added {
        int wd = -1;
        bool known = false;
        int error = 0;  // errno when no watch was added
    };

    // Requires: mutex_ held.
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
            if (!path.empty()) path += '/';
            path += **it;
        }
        return path;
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
        if (it == nodes_.end() || (parent >= 0 && is_ancestor_locked(wd, parent))) return;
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

    // Adds the watch of one directory at `path`, as `name` under `parent`. A directory already
    // watched is moved to this place when it stands elsewhere.
    Added add_directory(const std::string& path, int parent, std::string_view name) {
        std::lock_guard lock(mutex_);
        const int wd = ::inotify_add_watch(fd_, path.c_str(), kWatchMask);
        if (wd < 0) {
            const int error = errno;
            if (error == ENOSPC && !limit_warned_) {
                limit_warned_ = true;
                if (warn_) warn_(limit_text());
            }
            return {-1, false, error};
        }
        auto [it, inserted] = nodes_.try_emplace(wd);
        if (!inserted) {
            if (parent >= 0) attach_locked(wd, parent, name);
            return {wd, true};
        }
        it->second.name = std::string(name);
        it->second.parent = parent;
        if (parent >= 0) nodes_[parent].children.push_back(wd);
        return {wd, false};
    }

    // Watches the tree at `path` (`name` under `parent`, or a top directory when `parent` is -1)
    // by a walk of the one walker and returns the top's watch, -1 when it has none.
    std::pair<int, int> register_tree(const std::string& path, int parent, std::string_view name,
                                      Walk mode) {
        std::vector<int> wd_at_depth;
        std::vector<fs::path> report;
        int top = -1;
        int top_error = ENOENT;
        walk_tree(path, [&](const WalkEntry& entry, DirWalker&) {
            if (entry.depth > 0 && mode == Walk::Report && entry.kind != EntryKind::Unreadable) {
                report.emplace_back(std::string(entry.path));
                if (report.size() >= kReportChunk) deliver_paths(FsEventKind::Create, report);
            }
            if (entry.kind != EntryKind::Directory) return WalkAction::Continue;
            const std::size_t depth = static_cast<std::size_t>(entry.depth);
            const int above = depth == 0 ? parent : wd_at_depth[depth - 1];
            const std::string_view as = depth == 0 ? (parent < 0 ? path : name) : entry.name;
            const Added added = add_directory(std::string(entry.path), above, as);
            if (added.wd < 0) {
                if (depth == 0) top_error = added.error;
                // No later directory can be watched either.
                if (added.error == ENOSPC) return WalkAction::Stop;
                return WalkAction::SkipDescend;
            }
            if (depth == 0) top = added.wd;
            wd_at_depth.resize(depth + 1);
            wd_at_depth[depth] = added.wd;
            // A directory already watched has its subtree watched too.
            if (added.known && mode != Walk::Rescan) return WalkAction::SkipDescend;
            return WalkAction::Continue;
        });
        if (!report.empty()) deliver_paths(FsEventKind::Create, report);
        return {top, top_error};
    }

    void deliver_paths(FsEventKind kind, std::vector<fs::path>& paths) {
        handler_(FsEvent{kind, std::move(paths)});
        paths.clear();
    }

    void deliver_one(FsEventKind kind, std::string path) {
        FsEvent event{kind, {}};
        event.paths.emplace_back(std::move(path));
        handler_(std::move(event));
    }

    static FsEventKind kind_of(std::uint32_t mask) {
        if (mask & (IN_CREATE | IN_MOVED_TO)) return FsEventKind::Create;
        if (mask & (IN_DELETE | IN_DELETE_SELF | IN_MOVED_FROM)) return FsEventKind::Remove;
        if (mask & (IN_MODIFY | IN_ATTRIB)) return FsEventKind::Modify;
        return FsEventKind::Other;
    }

    void on_overflow() {
        // The other halves of pending moves may be among the lost events; the walk below puts
        // moved directories right.
        moves_.clear();
        reattached_.clear();
        std::vector<std::string> roots;
        {
            std::lock_guard lock(mutex_);
            for (const Root& root : roots_)
                if (root.wd >= 0) roots.push_back(root.path);
        }
        std::vector<fs::path> paths(roots.begin(), roots.end());
        deliver_paths(FsEventKind::Other, paths);
        // Creations of directories may be among the lost events.
        for (const std::string& root : roots) register_tree(root, -1, {}, Walk::Rescan);
    }

    void on_event(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            on_overflow();
            return;
        }
        const std::string_view name =
            event.len > 0 ? std::string_view(event.name, ::strnlen(event.name, event.len))
                          : std::string_view();
        const bool is_dir = (event.mask & IN_ISDIR) != 0;
        std::string path;
        enum class Then : std::uint8_t { Nothing, RegisterNew } then = Then::Nothing;
        {
            std::lock_guard lock(mutex_);
            if (event.mask & IN_IGNORED) {
                forget_locked(event.wd, false);
                return;
            }
            auto node = nodes_.find(event.wd);
            if (node == nodes_.end()) return;
            path = path_of_locked(event.wd);
            if (!name.empty()) {
                path += '/';
                path += name;
            }
            if (is_dir && (event.mask & IN_MOVED_FROM)) {
                for (int child : node->second.children) {
                    if (nodes_[child].name == name) {
                        moves_.emplace_back(event.cookie, child);
                        break;
                    }
                }
            } else if (is_dir && (event.mask & IN_MOVED_TO)) {
                auto move = std::ranges::find(moves_, event.cookie, &Move::first);
                if (move != moves_.end() && nodes_.contains(move->second)) {
                    attach_locked(move->second, event.wd, name);
                    reattached_.push_back(move->second);
                    moves_.erase(move);
                } else {
                    then = Then::RegisterNew;
                }
            } else if (is_dir && (event.mask & IN_CREATE)) {
                then = Then::RegisterNew;
            } else if (event.mask & IN_MOVE_SELF) {
                std::erase_if(moves_, [&](const Move& m) { return m.second == event.wd; });
                if (std::erase(reattached_, event.wd) == 0) forget_locked(event.wd, true);
            } else if (event.mask & IN_UNMOUNT) {
                forget_locked(event.wd, false);
            }
        }
        deliver_one(kind_of(event.mask), path);
        if (then == Then::RegisterNew) register_tree(path, event.wd, name, Walk::Report);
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
                    path_of_locked(root.wd) != root.path)
                    root.wd = -1;
                if (root.wd < 0) lost.push_back(i);
            }
        }
        any_lost_ = !lost.empty();
        for (std::size_t i : lost) {
            std::string path;
            {
                std::lock_guard lock(mutex_);
                path = roots_[i].path;
            }
            const std::optional<fs::path> canonical = real_path(path);
            if (!canonical || canonical->native() != path) continue;
            auto stat = file_stat(path, false);
            if (!stat || stat->type != FileType::Directory) continue;
            deliver_one(FsEventKind::Create, path);
            const int wd = register_tree(path, -1, {}, Walk::Report).first;
            std::lock_guard lock(mutex_);
            roots_[i].wd = wd;
            if (wd < 0) any_lost_ = true;
        }
        if (!any_lost_) {
            std::lock_guard lock(mutex_);
            any_lost_ = std::ranges::any_of(roots_, [](const Root& r) { return r.wd < 0; });
        }
    }

    void deliver() {
        alignas(inotify_event) char buffer[64 * 1024];
        auto last_check = std::chrono::steady_clock::now();
        while (!stop_.load(std::memory_order_acquire)) {
            {
                std::lock_guard lock(mutex_);
                any_lost_ = std::ranges::any_of(roots_, [](const Root& r) { return r.wd < 0; });
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            const int timeout = any_lost_ ? static_cast<int>(kRootCheckInterval.count()) : -1;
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
            const auto now = std::chrono::steady_clock::now();
            if (any_lost_ && now - last_check >= kRootCheckInterval) {
                last_check = now;
                check_lost_roots();
            }
        }
    }

    using Move = std::pair<std::uint32_t, int>;  // cookie, the directory's watch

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

    // Delivery thread only.
    std::vector<Move> moves_;      // directories moved away, waiting for their arrival
    std::vector<int> reattached_;  // moved inside the tree, waiting for their IN_MOVE_SELF
    bool any_lost_ = false;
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
