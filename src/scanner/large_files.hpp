#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "models/scan.hpp"
#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::walk_index {
class WalkIndex;
}

namespace brindle::scanner::large_files {

// Copies of the previous items whose path lies at or under `dir` (whole components, the
// directory compared in its text form), in their order.
std::vector<models::ScanItem> reuse_old_under(std::span<const models::ScanItem> previous_items,
                                              const std::filesystem::path& dir);

// Appends the walk's item for `file` when its length (links followed; 0 when it cannot be read)
// reaches `threshold_bytes`.
void maybe_push_large_file(const std::filesystem::path& file, std::uint64_t threshold_bytes,
                           std::vector<models::ScanItem>& out);

// Whether a scan limited to `scope` runs the Downloads pass: when a scope path lies at or under
// the Downloads folder, or the folder lies under a scope path (the home, say), so that the walk
// never meets an old installer there without the pass reporting it first. By components.
bool downloads_pass_runs(std::span<const std::filesystem::path> scope,
                         const std::filesystem::path& downloads);

// The walk of one root, appending to `out` unless `out` holds the path already: a regular file root
// (links followed) is judged on its own; an unchanged directory root gives its previous items;
// otherwise the tree is walked without following links below the root, never entering hidden names,
// the DevCache rule names, the cloud-storage folders, the never-touch paths, excluded paths or
// unchanged directories (whose previous items are carried over). Directories are recorded in the
// walk index's LargeFiles records with their time alone, and only once their whole tree has been
// walked, so a cancelled or cut-short walk leaves nothing in the index that would hide files later.
// Every 100th step reads the cancel flag and pauses 120 ms while the CPU-load probe reads 50 or
// more.
void walk_large_from(const std::filesystem::path& root, const std::filesystem::path& home,
                     std::uint64_t threshold_bytes, std::span<const std::string> exclude_paths,
                     const std::atomic<bool>& cancel, walk_index::WalkIndex* walk_index,
                     std::span<const models::ScanItem> previous_items,
                     std::vector<models::ScanItem>& out);

// The LargeFiles scan: the old installers and archives directly in Downloads (dmg, pkg, iso, zip
// over 100 MiB and at least 90 days old; with a scope only as `downloads_pass_runs` says), then
// the walk of the home, or of each scope path in order while the cancel flag is clear (nested
// roots as WalkRoots says). Items in the order found, not sorted, one per path: the walk passes
// over a file the Downloads pass or an earlier root reported. A previous item is carried over at
// most once, by the first root whose walk reaches it, and the previous Downloads-pass items not
// at all when the pass has run again. Never fails.
CategoryResult scan_large_files(const std::filesystem::path& home, std::uint64_t threshold_bytes,
                                std::span<const std::string> exclude_paths,
                                const std::atomic<bool>& cancel, ScopeList scope,
                                walk_index::WalkIndex* walk_index,
                                std::span<const models::ScanItem> previous_items);

}  // namespace brindle::scanner::large_files
