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

// The folder that holds a path, as the deletion guard reached it: from the path's root, folder
// by folder, following no link.
struct SeenParent {
    // The root as the path's text gives it, and as the file system resolved it once (links in
    // the root's own path followed, as the scans follow the folder they start from).
    std::string root_shown;
    std::filesystem::path root;
    std::uint64_t root_device = 0;
    std::uint64_t root_inode = 0;
    // The folders from the root to the one that holds the entry, "/"-separated; empty when that
    // is the root.
    std::string below;
    // The holding folder's identity when the guard saw it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // The holding folder's path: the root resolved, then `below` (which holds no link).
    std::filesystem::path folder() const { return below.empty() ? root : root / below; }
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
    // Its folder as the guard saw it; none when the folder could not be reached, with the errno
    // of that in `parent_error`.
    std::optional<SeenParent> parent;
    int parent_error = 0;
    // The home's Downloads folder: what it holds goes, the folder itself stays (programs save
    // there and expect it).
    bool contents_only = false;
    // The path is its own root and a symbolic link there leads to a folder, as a Downloads
    // folder or a package store's folder moved to another disk and linked back: the scan
    // measured that folder (`parent->root`), so what it holds goes (`contents_only`), and the
    // link and the folder stay.
    bool through_own_link = false;
    // With `contents_only`: when the measuring of what the page showed began (the wall clock, in
    // nanoseconds; everything that measure took in was stamped at or before it). An entry
    // changed strictly after it (anything below it included) was not measured, or not as it is
    // now: it stays and counts nothing. None: every entry goes.
    std::optional<std::int64_t> measured_at;

    // Where the entry is on disk: its folder as the guard reached it and its name, or, through
    // its own link, the folder that link names.
    // Requires: `parent`.
    std::filesystem::path place() const {
        return through_own_link ? parent->root : parent->folder() / name;
    }
};

// Measures one path, or fails it before anything is touched (in dry runs too) with the text.
using DeleteMeasure = std::function<std::expected<std::uint64_t, std::string>(const DeleteTarget&)>;

// Why acting on one path failed.
struct ActionFailure {
    // Nothing was removed.
    ActionFailure(std::string text) : text(std::move(text)) {}
    // A removal that took `freed` bytes of the path away before it stopped.
    ActionFailure(std::string text, std::uint64_t freed) : text(std::move(text)), freed(freed) {}

    // Goes into `failed`.
    std::string text;
    std::uint64_t freed = 0;
};

// Acts on one path measured at `measured` bytes; what it freed: what this action itself removed
// or moved.
using DeleteAction = std::function<std::expected<std::uint64_t, ActionFailure>(
    const DeleteTarget& target, std::uint64_t measured)>;

// The deletion loop of the three workers: measures every target first (`measure`; nothing is
// emitted meanwhile), then emits `delete_progress` before each target and once at the end
// (`currentPath` "" and `completed` n, also for no targets), acting on each in list order unless
// `dry_run`, where every target neither refused nor failed in measuring succeeds and nothing is
// touched. `completed` counts failures too; `bytesDeleted` and `bytesFreed` count what this call
// freed: what each action says it removed or moved (a failure only what it took before it
// stopped, and such a path is `partly_gone`; a dry run the measured sizes). A target below another
// one of the list (not refused; compared by the folders the guard reached) is neither measured nor
// acted on: it goes with the outer one, whatever the order, and adds nothing of its own. It
// succeeds when the outer one does (in a dry run too), or when it was there before and is gone
// after the outer one failed; else it fails with the outer one's text. A path given twice is acted
// on twice.
models::DeleteResult run_deletion_loop(const std::vector<DeleteTarget>& targets, bool dry_run,
                                       events::EventSink& sink, const DeleteMeasure& measure,
                                       const DeleteAction& act);

// Name of the progress event.
inline constexpr char kDeleteProgressEvent[] = "delete_progress";

}  // namespace brindle::cleaner
