#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/scan.hpp"
#include "scanner/progress.hpp"
#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::walk_index {
class WalkIndex;
}

namespace brindle::scanner::dev_cache {

// What a project directory holds, which decides its verdict and description.
enum class RuleKind : std::uint8_t { RebuildableCache = 0, Dependencies = 1, BuildOutput = 2 };

// One row of the rule table: a directory name (exact, case-sensitive) that counts only when its
// parent holds one of the marker files or an entry ending with one of the marker suffixes; a
// rule with neither counts beside any parent.
struct DevCacheRule {
    std::string_view dir_name;
    std::span<const std::string_view> marker_files;
    std::span<const std::string_view> marker_suffixes;
    RuleKind kind;
};

// The 27 rules, in table order; no two share a directory name.
std::span<const DevCacheRule> rules();

// The rule named `name` exactly (case-sensitive), or null when none is.
const DevCacheRule* find_rule(std::string_view name);

// Whether `name` is exactly one of the 27 rule directory names; the large-files walk and the
// file-system watch test path components with it.
bool is_dev_cache_dir_name(std::string_view name);

// Whether `project_dir` shows one of the rule's markers: a marker file that exists (links
// followed, any kind of entry), else an entry whose name ends with a marker suffix (byte for
// byte). True for a rule without markers; false when the folder cannot be listed.
bool parent_has_markers(const std::filesystem::path& project_dir, const DevCacheRule& rule);

// The project's name for an item: for `node_modules`, `package.json`'s "name" (with "@" and its
// "version" when that is a string too); otherwise, or when that cannot be read, the project
// folder's last component as text (the whole path when it has none).
std::string project_display_name(const std::filesystem::path& project_dir,
                                 std::string_view dir_name);

// The project's last activity in Unix seconds (0 before 1970): the latest of the folder's own
// modification time and those of its regular manifest files (links followed); none when no
// time can be read.
std::optional<std::int64_t> project_last_modified_unix(const std::filesystem::path& project_dir);

// The DevCache scan: walks the roots in order (the scope paths, a file replaced by its folder;
// else the expanded non-blank search paths; else the home) and reports each rule directory of at
// least 1 MiB beside its markers, never entering one. Every root is walked, a root inside a
// hidden folder of another included, but each folder once (see WalkRoots) and each path gives
// one item, the first root's. Directories the walk index holds as unchanged are not walked and
// their previous items come back as they were (same identifiers, each at most once a scan, from
// the first root whose walk reaches it); a rule directory unchanged but without a previous item
// is judged again. Sends `scan_progress` through
// `progress` every 100th walked entry; stops at the cancel flag with what it found, and never
// keeps or reports a size the flag cut short. Sorted: items with a last activity first, oldest
// first; then the rest by path. Never fails.
CategoryResult scan_dev_cache(const std::filesystem::path& home,
                              std::span<const std::string> search_paths,
                              std::span<const std::string> exclude_paths,
                              const std::atomic<bool>& cancel, ScopeList scope,
                              walk_index::WalkIndex* walk_index,
                              std::span<const models::ScanItem> previous_items,
                              const ScanProgressContext& progress);

}  // namespace brindle::scanner::dev_cache
