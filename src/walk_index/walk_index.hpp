#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.hpp"
#include "walk_index/dir_map.hpp"

namespace brindle::platform {
class AtomicFile;
}

namespace brindle::walk_index {

// The walk a directory record serves. Each walk keeps its own records, so one walk's visit
// never makes a directory look unchanged to the other.
enum class Walk : std::uint8_t { DevCache, LargeFiles };

// Per-directory modification times and tree sizes for the walking scanners. A plain value
// without a lock: one owner at a time.
//
// Paths are taken as raw bytes (`path.native()`, a walker entry's path), so that walks pass
// their entries' paths without building path objects.
class WalkIndex {
  public:
    // The key of a path: its text with invalid UTF-8 replaced and every backslash turned into
    // "/"; nothing else (no canonicalisation, a trailing "/" kept).
    static std::string key(std::string_view native_path);

    // Records the directory's current modification time (links followed) for `walk`, with
    // `size`. Without a size, the stored size is kept only when the stored time equals the new
    // one. Changes nothing when the time cannot be read.
    //
    // Times are whole seconds, so a directory changed again later in the second of its time
    // would keep that time and look unchanged. A time in the second the walk started in (see
    // `start_walk`), or in the second of the record itself, or later, is therefore not recorded:
    // the directory's record is dropped, and the next walk looks at it again.
    void record_dir(Walk walk, std::string_view native_path, std::optional<std::uint64_t> size);

    // Whether `walk` has a record for the path and the directory's current modification time
    // (links followed) equals it; false when the time cannot be read.
    bool dir_unchanged(Walk walk, std::string_view native_path) const;

    // The size recorded for the path by `walk`, none without a record or a size.
    std::optional<std::uint64_t> cached_size(Walk walk, std::string_view native_path) const;

    // `record_dir` with the directory's modification time already read (links followed), for
    // walks that hold the metadata: `mtime_sec` as the system gives it, stored as 0 before 1970.
    // No metadata read, and no allocation for a path already recorded.
    void record_dir_mtime(Walk walk, std::string_view native_path, std::int64_t mtime_sec,
                          std::optional<std::uint64_t> size);

    // Marks the start of a walk over the file system at `unix_seconds` (now, as the file system
    // stamps changes, unless given): until the next mark, a directory whose time lies in that
    // second or later is never recorded (see `record_dir`). The engine marks each scan's start.
    void start_walk(std::optional<std::int64_t> unix_seconds = std::nullopt);

    // `dir_unchanged` against a modification time already read, as for `record_dir_mtime`.
    bool dir_unchanged_mtime(Walk walk, std::string_view native_path, std::int64_t mtime_sec) const;

    // Removes `walk`'s record for the path, so that the next walk looks at the directory again
    // (one whose walk was cut short). Journalled like any change inside a checkpoint.
    void forget_dir(Walk walk, std::string_view native_path);

    // Stores `meta` under `key` for `walk` as given, replacing any record (for loading and for
    // tools that build an index; walks use `record_dir`).
    void set_record(Walk walk, std::string_view key, DirMeta meta);

    // All records of `walk`.
    const DirMap& dirs(Walk walk) const { return walk == Walk::DevCache ? dirs_ : large_dirs_; }

    // The categories scanned in full at least once, in the order they were added.
    const std::vector<models::Category>& completed_categories() const { return completed_; }
    // Adds `category` to the completed categories unless it is there already.
    void add_completed_category(models::Category category);

    // Writes the index to `walk-index.json` in the application data directory, creating the
    // directory, replacing the file whole (a failed save leaves the old file). Errors:
    // "No home directory.", "create walk-index dir: ", "open walk-index: ",
    // "write walk-index: " followed by the cause.
    std::expected<void, std::string> save() const;
    // The same into the file at `path`, whose directory must exist.
    std::expected<void, std::string> save_to(const std::filesystem::path& path) const;

    // Starts remembering changes so that `rollback` can undo them: taken before a scan whose
    // results may be dropped. A checkpoint taken while one is open replaces it (keeping the
    // changes made so far).
    void checkpoint();
    // Restores every record and the completed categories to their state at the checkpoint and
    // closes it; nothing without one.
    void rollback();
    // Keeps the changes since the checkpoint and closes it.
    void commit();
    // Whether a record or the completed categories changed since the open checkpoint; false
    // without one.
    bool changed_since_checkpoint() const {
        return journaling_ && (!journal_.empty() || completed_.size() != completed_at_checkpoint_);
    }

  private:
    struct Change {
        Walk walk;
        std::string key;
        std::optional<DirMeta> before;
    };

    friend WalkIndex load_from(const std::filesystem::path& path);

    // Writes the index into `file` and commits it.
    std::expected<void, std::string> write_to(platform::AtomicFile& file) const;

    DirMap& dirs_of(Walk walk) { return walk == Walk::DevCache ? dirs_ : large_dirs_; }
    void store(Walk walk, std::string_view key, DirMeta meta);

    DirMap dirs_;
    DirMap large_dirs_;
    std::int64_t walk_start_sec_ = std::numeric_limits<std::int64_t>::max();
    std::vector<models::Category> completed_;
    bool journaling_ = false;
    std::vector<Change> journal_;
    std::size_t completed_at_checkpoint_ = 0;
};

// The path of `walk-index.json` in the application data directory, or that directory's error.
std::expected<std::filesystem::path, std::string> index_path();

// The saved index; an empty one when the file is missing, unreadable, not valid JSON of the
// index's form or not version 1. Never fails. Streams the file: memory grows with the records,
// not with the text.
WalkIndex load();
// The same from the file at `path`.
WalkIndex load_from(const std::filesystem::path& path);

}  // namespace brindle::walk_index
