#include "change_queue/coalesce.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "paths/components.hpp"
#include "scanner/util.hpp"

namespace brindle::change_queue {

namespace fs = std::filesystem;

void coalesce_insert(PathSet& set, fs::path path) {
    for (const fs::path& entry : set)
        if (paths::is_within(path.native(), entry.native())) return;
    std::erase_if(set, [&](const fs::path& entry) {
        return paths::is_within(entry.native(), path.native());
    });
    set.push_back(std::move(path));
}

void lift_shared_parents(PathSet& set) {
    // Groups in order of first appearance, so that equal inputs give equal outputs.
    std::unordered_map<std::string, std::size_t> group_of;
    std::vector<std::pair<std::string, std::vector<fs::path>>> groups;
    for (const fs::path& entry : set) {
        std::optional<std::string> parent = paths::parent(entry.native());
        if (!parent) continue;
        auto [it, added] = group_of.try_emplace(*parent, groups.size());
        if (added) groups.emplace_back(std::move(*parent), std::vector<fs::path>{});
        groups[it->second].second.push_back(entry);
    }
    for (auto& [parent, members] : groups) {
        if (members.size() < 2) continue;
        // A member may already be gone, taken in by a parent inserted for an earlier group.
        std::erase_if(set, [&](const fs::path& entry) {
            return std::ranges::find(members, entry.native(), &fs::path::native) != members.end();
        });
        coalesce_insert(set, fs::path(parent));
    }
}

PathSet ancestor_roots(std::span<const fs::path> paths) {
    PathSet set;
    for (const fs::path& path : paths) coalesce_insert(set, path);
    lift_shared_parents(set);
    return set;
}

bool path_touches_roots(const fs::path& path, std::span<const fs::path> roots) {
    return scanner::util::path_touches_any(path, roots);
}

}  // namespace brindle::change_queue
