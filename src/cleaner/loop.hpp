#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/deletion.hpp"

namespace brindle::events {
class EventSink;
}

namespace brindle::cleaner {

// One path of a deletion.
struct DeleteTarget {
    // The path as reported in the result and the events.
    std::string path;
    // The entry on disk (raw bytes; differs from `path` only where that is lossy text).
    std::filesystem::path on_disk;
    // Set when the path was refused before anything was measured: it is never measured or
    // touched and fails with this text, in dry runs too.
    std::optional<std::string> refusal;
};

// Acts on one path; the error text goes into `failed`.
using DeleteAction = std::function<std::expected<void, std::string>(const DeleteTarget&)>;

// The deletion loop of the three workers: measures every target first (`permanent::path_size`;
// nothing is emitted meanwhile), then emits `delete_progress` before each target and once at
// the end (`currentPath` "" and `completed` n, also for no targets), acting on each in list
// order unless `dry_run`, where every target not refused succeeds and nothing is touched.
// `completed` counts failures too; `bytesDeleted` and `bytesFreed` count successes only.
models::DeleteResult run_deletion_loop(const std::vector<DeleteTarget>& targets, bool dry_run,
                                       events::EventSink& sink, const DeleteAction& act);

// Name of the progress event.
inline constexpr char kDeleteProgressEvent[] = "delete_progress";

}  // namespace brindle::cleaner
