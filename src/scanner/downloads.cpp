#include "scanner/downloads.hpp"

#include <string>

#include "paths/text.hpp"
#include "places/places.hpp"
#include "scanner/folder_item.hpp"
#include "scanner/util.hpp"

namespace brindle::scanner::downloads {

CategoryResult scan_downloads(const std::filesystem::path& home, ScopeList scope) {
    std::vector<models::ScanItem> items;
    const std::filesystem::path folder = home / "Downloads";
    if (scope && !util::path_touches_any(folder, *scope)) return items;
    const places::Visit visit(home, folder);
    const places::MeasureStart began = places::begin_measure();
    const auto size = whole_folder_size(folder, std::nullopt);
    visit.note();
    if (!size) return items;
    models::ScanItem item;
    item.id = "downloads-folder";
    item.category = models::Category::Downloads;
    item.name = "Downloads";
    item.path = paths::path_text(folder.native());
    item.size_bytes = *size;
    // Read after measuring, as the folder may have changed meanwhile.
    if (auto mtime = util::file_mtime_unix(folder)) item.last_modified = *mtime;
    item.verdict = models::Verdict::Review;
    item.description = "Everything in your Downloads folder.";
    item.is_deletable = paths::text_is_exact(folder.native());
    item.has_children = item.is_deletable;
    item.cache_kind = "Downloads";
    places::note_downloads_measure(item, began);
    items.push_back(std::move(item));
    return items;
}

std::optional<std::int64_t> measured_at(const models::ScanItem& item) {
    return places::downloads_measured_at(item);
}

bool measured_before_the_clock_was_set(const models::ScanItem& item) {
    return places::downloads_measure_outdated_by_clock(item);
}

}  // namespace brindle::scanner::downloads
