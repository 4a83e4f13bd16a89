#include "scanner/table.hpp"

#include "dev_stores/detection.hpp"
#include "scanner/browser.hpp"
#include "scanner/dev_cache.hpp"

namespace brindle::scanner {

namespace {

ScannerTable make_default_table() {
    // Stands in for a category whose scanner has not been built yet, whatever it is passed.
    auto no_items = [](const auto&...) { return CategoryResult(std::vector<models::ScanItem>{}); };
    ScannerTable table;
    table.dotfiles = no_items;
    table.dormant_apps = no_items;
    table.app_support = no_items;
    table.developer = no_items;
    table.dev_stores = dev_stores::scan_roots;
    table.system_cache = no_items;
    table.dev_cache = dev_cache::scan_dev_cache;
    table.browser = browser::scan_browser_cache;
    table.backups = no_items;
    table.large_files = no_items;
    table.downloads = no_items;
    table.trash = no_items;
    table.known_store_exclude_strings = dev_stores::known_store_exclude_strings;
    return table;
}

}  // namespace

const ScannerTable& default_scanner_table() {
    static const ScannerTable table = make_default_table();
    return table;
}

}  // namespace brindle::scanner
