#include "scanner/trash.hpp"

#include "paths/text.hpp"
#include "places/places.hpp"
#include "platform/trash_dir.hpp"
#include "scanner/folder_item.hpp"
#include "scanner/util.hpp"

namespace brindle::scanner::trash {

CategoryResult scan_trash(const std::filesystem::path& home, ScopeList scope) {
    std::vector<models::ScanItem> items;
    const std::filesystem::path folder = platform::user_trash_dir(home);
    if (scope && !util::path_touches_any(folder, *scope)) return items;
    const places::Visit visit(home, folder);
    const auto size = whole_folder_size(folder, std::nullopt);
    visit.note();
    if (!size) return items;
    models::ScanItem item;
    item.id = "trash-folder";
    item.category = models::Category::Trash;
    item.name = "Trash";
    item.path = paths::path_text(folder.native());
    item.size_bytes = *size;
    item.verdict = models::Verdict::Remove;
    item.description = "Empty Trash to free this space.";
    item.is_deletable = false;
    item.has_children = false;
    item.cache_kind = "Trash";
    items.push_back(std::move(item));
    return items;
}

}  // namespace brindle::scanner::trash
