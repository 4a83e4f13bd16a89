#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brindle::walk_index {

// The walk a directory record serves. Each walk keeps its own records, so one walk's visit
// never makes a directory look unchanged to the other.
enum class Walk : std::uint8_t { DevCache, LargeFiles };

// What the index knows of one directory.
struct DirMeta {
    std::int64_t mtime = 0;             // whole Unix seconds, 0 before 1970
    std::optional<std::uint64_t> size;  // bytes of the directory's tree, when recorded
    bool operator==(const DirMeta&) const = default;
};

// Hashes keys so that maps can be searched with a `std::string_view`.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
        return std::hash<std::string_view>{}(key);
    }
};

// Directory records by key (`WalkIndex::key`).
using DirMap = std::unordered_map<std::string, DirMeta, KeyHash, std::equal_to<>>;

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

    // `dir_unchanged` against a modification time already read, as for `record_dir_mtime`.
    bool dir_unchanged_mtime(Walk walk, std::string_view native_path, std::int64_t mtime_sec) const;

    // Stores `meta` under `key` for `walk` as given, replacing any record (for loading and for
    // tools that build an index; walks use `record_dir`).
    void set_record(Walk walk, std::string_view key, DirMeta meta);

    // All records of `walk`.
    const DirMap& dirs(Walk walk) const { return walk == Walk::DevCache ? dirs_ : large_dirs_; }

    // Starts remembering changes so that `rollback` can undo them: taken before a scan whose
    // results may be dropped. A checkpoint taken while one is open replaces it (keeping the
    // changes made so far).
    void checkpoint();
    // Restores every record to its state at the checkpoint and closes it; nothing without one.
    void rollback();
    // Keeps the changes since the checkpoint and closes it.
    void commit();

  private:
    struct Change {
        Walk walk;
        std::string key;
        std::optional<DirMeta> before;
    };

    DirMap& dirs_of(Walk walk) { return walk == Walk::DevCache ? dirs_ : large_dirs_; }
    void store(Walk walk, std::string key, DirMeta meta);

    DirMap dirs_;
    DirMap large_dirs_;
    bool journaling_ = false;
    std::vector<Change> journal_;
};

}  // namespace brindle::walk_index
