#pragma once

#include <cstdint>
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

// The folder that holds a path, as the deletion guard resolved it.
struct SeenParent {
    // Resolved by the file system: absolute, no link, "." or ".." in it.
    std::filesystem::path folder;
    // The folder's identity when the guard saw it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// One path of a deletion.
struct DeleteTarget {
    // The path as reported in the result and the events.
    std::string path;
    // The entry on disk (raw bytes; differs from `path` only where that is lossy text).
    std::filesystem::path on_disk;
    // Set when the path was refused before anything was measured: it is never measured or
    // touched and fails with this text, in dry runs too.
    std::optional<std::string> refusal;
    // The entry's name in its folder (its last component).
    std::string name;
    // Its folder as the guard saw it; none when the folder could not be resolved, with the
    // errno of that in `parent_error`.
    std::optional<SeenParent> parent;
    int parent_error = 0;
};

// Measures one path, or fails it before anything is touched (in dry runs too) with the text.
using DeleteMeasure = std::function<std::expected<std::uint64_t, std::string>(const DeleteTarget&)>;

// Why acting on one path failed.
struct ActionFailure {
    // Nothing was removed.
    ActionFailure(std::string text) : text(std::move(text)) {}
    // A removal that took part of the path away and left `left` bytes of it.
    ActionFailure(std::string text, std::uint64_t left) : text(std::move(text)), left(left) {}

    // Goes into `failed`.
    std::string text;
    std::optional<std::uint64_t> left;
};

// Acts on one path.
using DeleteAction = std::function<std::expected<void, ActionFailure>(const DeleteTarget&)>;

// The deletion loop of the three workers: measures every target first (`measure`; nothing is
// emitted meanwhile), then emits `delete_progress` before each target and once at the end
// (`currentPath` "" and `completed` n, also for no targets), acting on each in list order unless
// `dry_run`, where every target neither refused nor failed in measuring succeeds and nothing is
// touched. `completed` counts failures too; `bytesDeleted` and `bytesFreed` count what went: the
// measured size of each success, and of a failure what its measured size exceeds what it left.
models::DeleteResult run_deletion_loop(const std::vector<DeleteTarget>& targets, bool dry_run,
                                       events::EventSink& sink, const DeleteMeasure& measure,
                                       const DeleteAction& act);

// Name of the progress event.
inline constexpr char kDeleteProgressEvent[] = "delete_progress";

}  // namespace brindle::cleaner
