#include "dev_stores/detection.hpp"

#include <unordered_set>

#include "dev_stores/ids.hpp"
#include "dev_stores/registry.hpp"
#include "paths/text.hpp"
#include "places/places.hpp"
#include "scanner/util.hpp"

namespace brindle::dev_stores {

namespace fs = std::filesystem;

std::expected<std::vector<models::ScanItem>, std::string> scan_roots(
    const fs::path& home, std::span<const std::string> exclude_paths,
    std::optional<std::span<const fs::path>> scope) {
    std::vector<models::ScanItem> items;
    std::unordered_set<std::string> reported;
    for (const auto& store : all_stores()) {
        for (const StoreRoot& root : store->detect(home)) {
            if (scanner::util::is_never_touch_scan_path(home, root.path)) continue;
            if (scanner::util::is_excluded(root.path, exclude_paths, home)) continue;
            if (scope && !scanner::util::path_touches_any(root.path, *scope)) continue;
            std::string path_text = paths::path_text(root.path.native());
            // Before measuring, so a folder two stores report is walked once.
            if (!reported.insert(path_text).second) continue;
            const places::Visit visit(home, root.path);
            const std::uint64_t size = scanner::util::dir_size_cached(root.path).bytes;
            visit.note();
            if (size == 0) continue;

            models::ScanItem item;
            item.id = ids::stable_id(root.kind, path_text);
            item.category = models::Category::DevStores;
            item.name = root.label;
            item.path = std::move(path_text);
            item.size_bytes = size;
            if (auto modified = scanner::util::file_mtime_unix(root.path))
                item.last_modified = *modified;
            item.verdict = models::Verdict::Review;
            item.description = root.description;
            item.is_deletable = paths::text_is_exact(root.path.native());
            item.store_kind = root.kind;
            item.has_children = item.is_deletable;  // a text that is not exact opens nothing
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::vector<std::string> known_store_exclude_strings(const fs::path& home) {
    std::vector<std::string> texts;
    for (const auto& store : all_stores())
        for (const StoreRoot& root : store->detect(home))
            texts.push_back(paths::path_text(root.path.native()));
    return texts;
}

}  // namespace brindle::dev_stores
