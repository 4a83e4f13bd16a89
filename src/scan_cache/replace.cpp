#include "scan_cache/replace.hpp"

#include <string>

#include "paths/components.hpp"
#include "scanner/large_files.hpp"

namespace brindle::scan_cache {
namespace {

bool is_downloads_pass_item(const models::ScanItem& item, const std::string& downloads) {
    if (item.description != kDownloadsPassDescription) return false;
    // Directly inside: one component more than the folder, and within it.
    return paths::is_within(item.path, downloads) &&
           paths::components(item.path).size() == paths::components(downloads).size() + 1;
}

}  // namespace

bool scoped_scan_replaces(models::Category category, scanner::ScopeList scope,
                          const models::ScanItem& item, const std::filesystem::path& home) {
    if (item.category != category) return false;
    if (!scope || scope->empty()) return true;
    if (category == models::Category::LargeFiles && !home.empty()) {
        const std::string downloads = (home / "Downloads").native();
        // The pass runs when the scope reaches into Downloads, and then reports every
        // qualifying file there, whichever scope path opened it.
        if (is_downloads_pass_item(item, downloads) &&
            scanner::large_files::downloads_pass_runs(*scope, home / "Downloads"))
            return true;
    }
    const bool keeps_enclosing = category == models::Category::DevCache;
    for (const auto& path : *scope) {
        if (paths::is_within(item.path, path.native())) return true;
        if (!keeps_enclosing && paths::is_within(path.native(), item.path)) return true;
    }
    return false;
}

}  // namespace brindle::scan_cache
