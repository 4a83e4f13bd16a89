#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brindle::platform {

// What happened to the paths of one event.
enum class FsEventKind : std::uint8_t { Any, Access, Create, Modify, Remove, Other };

// One change as the watcher reports it: the kind and the paths it touched, each the canonical
// root's path followed by the names below it (raw bytes).
struct FsEvent {
    FsEventKind kind = FsEventKind::Any;
    std::vector<std::filesystem::path> paths;
};

// Called on the watcher's own thread with each event, or with an error text.
using FsEventHandler = std::function<void(std::expected<FsEvent, std::string>)>;
// Called at most once per watcher, on whichever thread registers, when the system's limit on
// watches is reached.
using FsWarningHandler = std::function<void(const std::string&)>;

// A recursive file-system watcher on inotify: one watch per directory, events delivered on a
// thread of its own until the watcher is dropped.
//
// - Registration walks the tree with the one directory walker; the root is made canonical (so
//   links to it are followed) and nothing below it is followed (IN_ONLYDIR|IN_DONT_FOLLOW).
// - A directory created or moved into the tree is watched, then walked, and everything already
//   inside it is reported as created (what was made before its watch existed is not missed).
// - Directories renamed inside the tree keep their watch under the new path; one moved out of
//   the tree loses its watches. Nested or repeated roots share one watch, so each event
//   arrives once.
// - When the kernel's queue overflows, every registered root is reported changed and the roots
//   are walked again for directories whose creation was lost.
// - A root that is deleted (or moved away) is looked for every 400 ms and watched again, with its
//   contents reported, once a directory is back at its path.
// - When the system's watch limit is reached, the warning handler is called once and the watches
//   made so far are kept.
// Only creations, deletions, moves, writes and metadata changes are watched: never reads, opens
// or closes without writing.
class FsWatcher {
  public:
    // Starts a watcher with no roots; the error is "inotify: " and the system's text.
    static std::expected<std::unique_ptr<FsWatcher>, std::string> create(
        FsEventHandler handler, FsWarningHandler warn = {});
    ~FsWatcher();
    FsWatcher(const FsWatcher&) = delete;
    FsWatcher& operator=(const FsWatcher&) = delete;

    // Watches `root` and the whole tree below it, on the calling thread, at the walker's speed.
    // Fails with the system's text when the root cannot be resolved, "Not a directory" when it
    // is no directory, or the system's text when its own watch cannot be added. Directories
    // below it that cannot be watched are left out silently. Safe beside event delivery.
    std::expected<void, std::string> watch_recursive(const std::filesystem::path& root);

    // The number of directories watched now.
    std::size_t watch_count() const;

  private:
    class Impl;
    explicit FsWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace brindle::platform
