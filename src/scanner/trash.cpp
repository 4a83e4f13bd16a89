#include "scanner/trash.hpp"

#include "paths/text.hpp"
#include "platform/trash_dir.hpp"
#include "scanner/folder_item.hpp"

namespace brindle::scanner::trash {

CategoryResult scan_trash(const std::filesystem::path& home, ScopeList scope) {
    std::vector<models::ScanItem> items;
    const std::filesystem::path folder = platform::user_trash_dir(home);
    const auto size = whole_folder_size(folder, scope);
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
