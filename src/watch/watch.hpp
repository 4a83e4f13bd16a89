#pragma once

// The file-system watch: the one producer of the change queue. It watches a fixed set of roots
// for the life of the process and every few seconds hands what changed to the queue.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs_watcher.hpp"

namespace brindle::auto_scan {
class AutoScanCoordinator;
}

namespace brindle::watch {

// Ticks come this often; flushes that find paths are at least `kFlushSpacing` apart, and the
// first is no earlier than that after the watch starts.
inline constexpr std::chrono::milliseconds kTickInterval{400};
inline constexpr std::chrono::milliseconds kFlushSpacing{2500};

// The roots to watch, in order: the configuration's search paths ("~" and "~/..." expanded
// against the home, nothing trimmed; the home itself and the application's own folders
// skipped), then the 16 fixed folders of the home (Downloads, the user's Trash, Library/Caches,
// Library/Logs, Library/Developer, Library/pnpm, .npm, .yarn, .bun, .cargo, .gradle, .m2, .nvm,
// .pyenv, .rbenv, .cocoapods). A configuration that cannot be read gives the fixed roots only;
// no home gives no fixed roots. Repeats and nested roots stay.
std::vector<std::filesystem::path> watch_roots();

// What one flush hands on: the paths reported changed, and whether changes were lost meanwhile.
struct Flush {
    std::vector<std::filesystem::path> paths;
    bool overflowed = false;
};

// The paths reported changed since the last flush, each once, exactly as the watcher gave them,
// and whether the watcher lost events since then. Shared between the watcher's thread (which
// adds) and the watch thread (which takes).
class PendingPaths {
  public:
    void add(const std::vector<std::filesystem::path>& paths);
    // Marks that events were lost.
    void add_overflow();
    // Moves every path and the mark out, leaving the set empty.
    Flush take();
    bool empty() const;

  private:
    mutable std::mutex mutex_;
    // Raw bytes: paths that differ only in their separators stay apart.
    std::set<std::string> paths_;
    bool overflowed_ = false;
};

// The fs-watch callback: errors and access events are dropped; every other event's paths join
// the pending set, and an overflow is marked.
void on_fs_event(PendingPaths& pending, const std::expected<platform::FsEvent, std::string>& event);

// When flushes happen. Starts with the last flush at `start`.
class FlushTimer {
  public:
    explicit FlushTimer(std::chrono::steady_clock::time_point start) : last_flush_(start) {}

    // One tick at `now`: what is pending when a flush is due (at least `kFlushSpacing` since the
    // last one and something pending), which then counts as the last flush; none otherwise,
    // leaving the last flush alone.
    std::optional<Flush> tick(PendingPaths& pending, std::chrono::steady_clock::time_point now);

  private:
    std::chrono::steady_clock::time_point last_flush_;
};

// Hands flushed paths to the coordinator's queue, in no particular order: a path in the
// application's own folders, one under a deletion in progress, or one no category cares about
// is dropped; every other is queued, and also as a store path when it can affect DevStores.
void flush_paths(auto_scan::AutoScanCoordinator& coordinator,
                 std::vector<std::filesystem::path> paths);

// `flush_paths` of the flush's paths; after lost events, also every enabled category (all twelve
// when the configuration cannot be read) is queued whole, since no path tells what changed: a
// search path such as ~/Projects belongs to no category, so its own path would be dropped.
void flush(auto_scan::AutoScanCoordinator& coordinator, Flush pending);

// Runs the watch for the life of the process: creates the watcher, registers every root that
// exists now (walks on this thread), then ticks every 400 ms. Returns only when the watcher
// cannot be created: "watcher: " and its text. Watch-limit warnings go to standard error as
// "fs watch: " lines.
std::string run_watch(const std::shared_ptr<auto_scan::AutoScanCoordinator>& coordinator);

// Starts the fs-watch thread (detached, never joined) running `run_watch`; when it returns, the
// thread writes "fs watch: " and the text on standard error and ends. A thread that cannot start
// ends the process.
void spawn_fs_watch(std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator);

}  // namespace brindle::watch
