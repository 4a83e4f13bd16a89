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

// One change as the watcher reports it: the kind and the paths it touched, each a root as it was
// given (a root given through a link keeps the link's spelling) followed by the names below it
// (raw bytes). A path under nested roots comes once under each of them.
struct FsEvent {
    FsEventKind kind = FsEventKind::Any;
    std::vector<std::filesystem::path> paths;
    // Events were lost (the kernel's queue overflowed): the paths are the roots, and anything
    // below them may have changed unseen.
    bool overflow = false;
};

// Called on the watcher's own thread with each event, or with an error text.
using FsEventHandler = std::function<void(std::expected<FsEvent, std::string>)>;
// Called at most once per watcher, on whichever thread registers, when the system's limit on
// watches is reached.
using FsWarningHandler = std::function<void(const std::string&)>;

// A recursive file-system watcher on inotify: one watch per directory, events delivered on a
// thread of its own until the watcher is dropped.
//
// - Registration walks the tree with the one directory walker; a root given through a link is
//   followed, and nothing below it is. Every watch is added through a descriptor opened relative
//   to its parent's, so a directory is watched however deep it lies (paths past PATH_MAX too).
// - Directories are known by their watch and their device and inode, never by a name read
//   later: a directory created or moved into the tree is found through its parent's descriptor
//   as it stands then, watched, walked, and everything already inside it reported as created (what
//   was made before its watch existed is not missed); one already watched (renamed inside the
//   tree) only takes its new place; one no longer at its place after a move left the tree and
//   loses its watches. Names reused at once ("mkdir a; mv a z; mkdir a", swaps) lose nothing.
//   Where a move was read too late to be followed (its directory moved on, or a rename above it
//   is not yet read), the roots are walked again once every event has been read: each directory
//   takes its real place, those found only then (or elsewhere) are reported, and the records of
//   directories found nowhere go with their watches.
// - Nested or repeated roots share one watch, so each change is read once.
// - When the kernel's queue overflows, one event with `overflow` set reports every registered
//   root, and the roots are walked again for directories whose creation or move was lost.
// - A root that is deleted (or moved away) is looked for every 400 ms and watched again, with its
//   contents reported, once a directory is back at its path (as given: through the link, for a
//   root given so).
// - When the system's watch limit is reached, the warning handler is called once and the watches
//   made so far are kept; a directory whose watch fails for another reason (no permission) makes
//   it warn once more, naming the first such directory.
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
