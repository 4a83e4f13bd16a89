#include "scanner/table.hpp"

#include "dev_stores/detection.hpp"
#include "scanner/app_support.hpp"
#include "scanner/backups.hpp"
#include "scanner/browser.hpp"
#include "scanner/dev_cache.hpp"
#include "scanner/developer.hpp"
#include "scanner/dormant_apps.hpp"
#include "scanner/dotfiles.hpp"
#include "scanner/downloads.hpp"
#include "scanner/large_files.hpp"
#include "scanner/system_cache.hpp"
#include "scanner/trash.hpp"

namespace brindle::scanner {

namespace {

ScannerTable make_default_table() {
    ScannerTable table;
    // The overloads that take the application folders are for tests; the engine scans the
    // system's folders.
    table.dotfiles = [](const std::filesystem::path& home, std::span<const std::string> excludes,
                        ScopeList scope) { return dotfiles::scan_dotfiles(home, excludes, scope); };
    table.dormant_apps = [](const std::filesystem::path& home, std::uint32_t threshold_days,
                            ScopeList scope) {
        return dormant_apps::scan_dormant_apps(home, threshold_days, scope);
    };
    table.app_support = [](const std::filesystem::path& home, std::span<const std::string> excludes,
                           ScopeList scope) {
        return app_support::scan_app_support(home, excludes, scope);
    };
    table.developer = developer::scan_developer;
    table.dev_stores = dev_stores::scan_roots;
    table.system_cache = system_cache::scan_system_cache;
    table.dev_cache = dev_cache::scan_dev_cache;
    table.browser = browser::scan_browser_cache;
    table.backups = backups::scan_mobile_backups;
    table.large_files = large_files::scan_large_files;
    table.downloads = downloads::scan_downloads;
    table.trash = trash::scan_trash;
    table.known_store_exclude_strings = dev_stores::known_store_exclude_strings;
    return table;
}

}  // namespace

const ScannerTable& default_scanner_table() {
    // Never destroyed: detached threads may read it while the process exits.
    static const auto& table = *new ScannerTable(make_default_table());
    return table;
}

}  // namespace brindle::scanner
