#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "models/scan.hpp"

namespace brindle::scanner {

// The roots of one walking scan, walked one after the other, and how they overlap. Every root is
// walked, since a walk passes over hidden and rule folders and so an outer root does not cover
// what lies in them; but nothing is dealt with twice. A later root whose folder an earlier walk
// entered, judged or carried over is passed over whole, as is a folder that a later walk meets
// where an earlier walk's root lies. Roots are compared by their canonical paths, so a root
// written another way or reached through a link counts as the same folder; a root that is not a
// folder keeps its own name (a link to a file is not the file).
//
// Folders below a root are named by their path relative to it as the walker writes it ("a/b").
class WalkRoots {
  public:
    explicit WalkRoots(std::vector<std::filesystem::path> roots);

    std::size_t size() const { return roots_.size(); }
    const std::filesystem::path& operator[](std::size_t i) const { return roots_[i]; }

    // Starts the walk of root `i`: false when an earlier walk dealt with its folder already, so
    // that it is passed over whole. Otherwise notes the root as dealt with (for the later roots)
    // and readies `dealt_with_below` for this walk.
    bool begin(std::size_t i);

    // Whether an earlier walk dealt with the folder `rel` below the current root, which the
    // current walk then passes over whole. Free while no earlier root lies below this one.
    bool dealt_with_below(std::string_view rel) const {
        return !dealt_below_.empty() && is_dealt_below(rel);
    }

    // Notes that the current walk entered, judged or carried over the folder `rel` below its
    // root; kept only where that folder is a later root. Free while no later root lies below
    // the current one.
    void note(std::string_view rel) {
        if (!later_below_.empty()) note_later(rel);
    }

    // Whether a walk from a root reaches an item below it: given the components of the item's
    // path below the root (none for the root itself), in order.
    using Reaches = std::function<bool(std::span<const std::string_view> below_root)>;

    // For each item, the index of the root that carries it over: the first root that it lies at
    // or under (its text, by components) and whose walk reaches it; else the first root it lies
    // at or under; else `size()` (no root carries it). So one root alone carries everything under
    // it, as a single walk does, and of nested roots each keeps what its own walk finds.
    std::vector<std::size_t> owners(std::span<const models::ScanItem> items,
                                    const Reaches& reaches) const;

  private:
    bool is_dealt_below(std::string_view rel) const;
    void note_later(std::string_view rel);
    std::string canonical_path(std::size_t i, std::string_view rel) const;

    std::vector<std::filesystem::path> roots_;
    std::vector<std::string> canonical_;  // single separators
    std::unordered_set<std::string> dealt_;
    std::size_t current_ = 0;
    // For the current walk: the later roots below it, and the earlier walks' folders below it,
    // each relative to the current root's canonical path.
    std::vector<std::string> later_below_;
    std::vector<std::string> dealt_below_;
};

// The items' paths in the form in which one item per path is kept: single separators, no "."
// components, so that a path written two ways is one. A path whose bytes are not UTF-8 is kept
// by its bytes, so that it is never the double of the file its lossy text would name.
class ReportedPaths {
  public:
    // Adds a path as read from the disk; false when it was there already.
    bool add_native(std::string_view native);
    // Adds an item's path; false when it was there already. The walks' items are deletable but
    // where their path is not exact text, which then names no file: such an item is never kept
    // and never anyone's double.
    bool add(const models::ScanItem& item);

  private:
    std::unordered_set<std::string> paths_;
};

}  // namespace brindle::scanner
