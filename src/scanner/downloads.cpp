#include "scanner/downloads.hpp"

#include <limits>
#include <mutex>
#include <string>

#include "paths/text.hpp"
#include "platform/clock.hpp"
#include "scanner/folder_item.hpp"
#include "scanner/util.hpp"

namespace brindle::scanner::downloads {
namespace {

// The item the last scan made and when its measuring began.
struct Measure {
    models::ScanItem item;
    std::int64_t began_ns = 0;
};

std::mutex measure_mutex;
std::optional<Measure> last_measure;

}  // namespace

CategoryResult scan_downloads(const std::filesystem::path& home, ScopeList scope) {
    std::vector<models::ScanItem> items;
    const std::filesystem::path folder = home / "Downloads";
    const std::int64_t began_ns = platform::file_clock_unix_ns();
    const auto size = whole_folder_size(folder, scope);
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
    {
        const std::lock_guard lock(measure_mutex);
        last_measure = Measure{item, began_ns};
    }
    items.push_back(std::move(item));
    return items;
}

std::optional<std::int64_t> measured_at(const models::ScanItem& item) {
    {
        const std::lock_guard lock(measure_mutex);
        if (last_measure && last_measure->item.path == item.path &&
            last_measure->item.size_bytes == item.size_bytes &&
            last_measure->item.last_modified == item.last_modified)
            return last_measure->began_ns;
    }
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    // A time no clock reaches bounds nothing.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kNsPerSecond - 1;
    if (!item.last_modified || *item.last_modified >= kLimit || *item.last_modified <= -kLimit)
        return std::nullopt;
    return (*item.last_modified + 1) * kNsPerSecond;
}

}  // namespace brindle::scanner::downloads
