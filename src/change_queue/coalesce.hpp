#pragma once

#include <filesystem>
#include <span>
#include <vector>

namespace brindle::change_queue {

// A set of paths kept coalesced: no entry is at or under another, judged component by component
// (`paths::components`). The order of its entries means nothing.
using PathSet = std::vector<std::filesystem::path>;

// Adds `path` to `set` unless it is at or under an entry (an equal one included); otherwise
// first removes every entry at or under it. Linear in the set's size.
void coalesce_insert(PathSet& set, std::filesystem::path path);

// The paths coalesced, then lifted one level where siblings meet: entries that share a parent
// directory are replaced by that parent (grouped once, so a parent is not grouped again with its
// own siblings in the same call). "/", the empty path and a relative path of one component have
// no parent and join no group. The result is coalesced and covers every given path; its order
// means nothing.
PathSet ancestor_roots(std::span<const std::filesystem::path> paths);

// The grouping step of `ancestor_roots` alone, in place, on a set that is already coalesced.
void lift_shared_parents(PathSet& set);

// Whether `path` equals one of `roots`, lies under it or contains it, component by component.
// False for no roots.
bool path_touches_roots(const std::filesystem::path& path,
                        std::span<const std::filesystem::path> roots);

}  // namespace brindle::change_queue
