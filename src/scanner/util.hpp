#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_walker.hpp"

namespace brindle::walk_index {
class WalkIndex;
}

namespace brindle::scanner::util {

// `text` with Unicode white space (the White_Space property) trimmed from both ends, then "~"
// as the home directory and "~/rest" as the home joined with rest (an absolute rest replaces
// the home; an empty one gives the home and a separator). Anything else comes back as the
// trimmed text, unexpanded ("~user/x" included).
std::filesystem::path expand_path(std::string_view text, const std::filesystem::path& home);

// The path with every link, "." and ".." resolved by the file system; the path unchanged when
// any step fails.
std::filesystem::path canonical_or_same(const std::filesystem::path& path);

// Whether the canonical path's text equals, or lies under (text followed by "/"), the canonical
// text of an exclude entry (expanded against `home`). Entries that are blank after trimming are
// skipped: they would otherwise exclude every absolute path.
bool is_excluded(const std::filesystem::path& path, std::span<const std::string> excludes,
                 const std::filesystem::path& home);

// The exclude entries of one walk, expanded and canonicalised once, so that a walk that knows
// its paths are canonical tests each one without touching the file system. Judges exactly as
// `is_excluded`.
class ExcludeList {
  public:
    ExcludeList(std::span<const std::string> excludes, const std::filesystem::path& home);

    // `is_excluded` of the path: the path is canonicalised first.
    bool contains(const std::filesystem::path& path) const;

    // The same for a path that is already canonical (raw bytes): no file-system access, and no
    // allocation when the path is valid UTF-8 without a backslash.
    bool contains_canonical(std::string_view canonical_native) const;

    // `contains_canonical` for an entry that a walk reached from `canonical_root` (ending in
    // "/") without following a link, and which is therefore canonical too: `rel` is its path
    // below the root, and `is_root` says it is the root itself. `scratch` is reused between calls
    // to spare an allocation per entry.
    bool contains_walked(std::string_view canonical_root, std::string_view rel, bool is_root,
                         std::string& scratch) const;

    // Whether there is nothing to exclude: no entries, or only blank ones.
    bool empty() const { return bases_.empty(); }

    // The excluded paths lying strictly under `canonical_root` (ending in "/"), each as its path
    // below it, for walks that judge an entry by its name once its folder has passed.
    std::vector<std::string> bases_below(std::string_view canonical_root) const;

  private:
    std::vector<std::string> bases_;
};

// Folders that a walk from one root never enters, matched by depth and by the path below the
// root (both by components), so that testing a walked directory builds no path. Looks at paths
// alone: a folder reached through a link is not recognised.
class BlockedFolders {
  public:
    BlockedFolders() = default;
    BlockedFolders(std::string_view root, std::span<const std::filesystem::path> folders);

    // Whether the walk step at `depth` whose path below the root is `rel` ("" for the root) is
    // one of the folders; the root also when it is one of them or lies inside one.
    bool blocks(int depth, std::string_view rel) const {
        return (depths_ >> std::min(depth, 63) & 1) != 0 && blocks_at(depth, rel);
    }

  private:
    bool blocks_at(int depth, std::string_view rel) const;

    struct Folder {
        bool covers_root = false;
        std::size_t depth = 0;
        std::string rel;
    };
    std::vector<Folder> folders_;
    std::uint64_t depths_ = 0;  // bit d: a folder at depth d (63: that deep or deeper)
};

// Whether the path's text falls under the paths the scanners never touch: "/.ssh" or "/.gnupg"
// anywhere; a text prefix "/System", "/usr", "/bin", "/sbin", "/etc" or "/Library"; the home's
// "Library/Keychains" or "Library/Passwords". Looks at the text alone.
bool is_never_touch_scan_path(const std::filesystem::path& home, const std::filesystem::path& path);

// `is_never_touch_scan_path` with the home's text prepared once, for walks that test every
// directory they meet: no allocation when the path is valid UTF-8 without a backslash.
class NeverTouchTest {
  public:
    explicit NeverTouchTest(const std::filesystem::path& home);

    // Whether the path (raw bytes) is one the scanners never touch.
    bool matches(std::string_view native) const;

    // `matches` for a path that is its own text (see `dev_stores::entry_path_is_native`) and
    // whose first `parent_size` bytes are the text of a folder that does not match: only what
    // the rest can add is looked at, so a walk pays for each entry's name, not its whole path.
    bool matches_below(std::string_view text, std::size_t parent_size) const;

  private:
    bool matches_text(std::string_view text, std::size_t parent_size) const;

    // Matched anywhere in the text, and as its start.
    static constexpr std::string_view kInside[] = {"/.ssh", "/.gnupg"};
    static constexpr std::size_t kLongestInside = 7;
    std::vector<std::string> starts_;
};

// Whether the path equals, lies under or lies above one of `roots`, component by component.
// False for no roots.
bool path_touches_any(const std::filesystem::path& path,
                      std::span<const std::filesystem::path> roots);

// The modification time (links followed) in whole Unix seconds, 0 before 1970; the error is the
// system's text.
std::expected<std::int64_t, std::string> file_mtime_unix(const std::filesystem::path& path);

// Whole days since the modification time (`file_mtime_unix`), truncated toward zero; 0 or
// negative for a time in the future.
std::expected<std::int64_t, std::string> file_age_days(const std::filesystem::path& path);

// Whether a walk step that failed with `error` would fail the same way on the next scan: a
// permission error or a vanished entry. Walks that record directories forget only the folder
// concerned for these, and its ancestors too for the rest (out of descriptors, I/O errors).
bool walk_error_lasts(int error);

// What `dir_size_cached` measured.
struct DirSize {
    std::uint64_t bytes = 0;
    // The cancel flag ended the walk early: `bytes` is a part, to be kept out of the index and
    // the results.
    bool cancelled = false;
    // `bytes` is a part, to be kept out of the index and the results: the walk was cancelled,
    // or a directory could not be opened for want of file descriptors.
    bool cut_short = false;
    std::uint64_t entries = 0;  // entries counted (0 for a size taken from the index)
    std::uint32_t pauses = 0;   // back-off sleeps taken while the machine was busy
    // An entry changed after the time the walk was asked to look for (or could not be
    // looked at, having vanished meanwhile): the walk stopped there, `bytes` is a part.
    bool changed = false;
};

// The apparent size of the tree at `path`: the lengths of its regular files by the listing's
// type (a regular file root gives its own length, a missing path 0). The root is followed when
// it is a link; links inside count nothing; hard links count once per link; mount points are
// crossed; unreadable entries are skipped. At every 64th entry, the root being the first: stop
// when `cancel` is set, else pause 30 ms while the CPU load (`cpu_load`, by default the
// process-wide probe) reads 50 or more. Out of file descriptors, the walk stops cut short. With
// an index whose DevCache record says the directory is unchanged and holds a size, that size is
// returned and nothing is walked. Never writes to the index. Never fails.
DirSize dir_size_cached(const std::filesystem::path& path,
                        const std::atomic<bool>* cancel = nullptr,
                        const walk_index::WalkIndex* index = nullptr,
                        const std::function<float()>& cpu_load = {});

// The measuring walk of `dir_size_cached` with no index, over a walk the caller sets up (`root`
// and `options` as for `platform::DirWalker`: relative to an open folder, on one mount, the root
// link not followed). With `changed_since` (the file system's clock, in nanoseconds), every
// entry's status change time is read too, and the walk stops at the first entry changed strictly
// after it (`DirSize::changed`).
DirSize dir_size_walked(const std::filesystem::path& root, const platform::WalkOptions& options,
                        const std::atomic<bool>* cancel = nullptr,
                        const std::function<float()>& cpu_load = {},
                        std::optional<std::int64_t> changed_since = std::nullopt);

}  // namespace brindle::scanner::util
