#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "models/deletion.hpp"

namespace brindle::events {
class EventSink;
}

namespace brindle::cleaner::permanent {

// What removing `path` frees, measured before anything is removed: a symbolic link at the path
// is the link alone (its own length, never its target's tree); anything else is
// `scanner::util::dir_size_cached` of it (0 for a missing path).
std::uint64_t path_size(const std::filesystem::path& path);

// Removes one path for good (`platform::remove_tree`: a link is removed, not followed; a
// directory with everything below it, on its own file system only). The error reads
// "description (os error N)", "No such file or directory (os error 2)" for a missing path.
std::expected<void, std::string> remove_path(const std::filesystem::path& path);

// Removes `paths` for good through the deletion loop, emitting `delete_progress` to `sink`.
// Paths are checked first (`checked_targets`): a refused one fails with its reason and is never
// measured or touched. Never fails as a whole.
models::DeleteResult delete_paths_permanently(const std::vector<std::string>& paths, bool dry_run,
                                              events::EventSink& sink);

}  // namespace brindle::cleaner::permanent
