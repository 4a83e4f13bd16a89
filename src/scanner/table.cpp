#include "scanner/table.hpp"

#include "dev_stores/detection.hpp"
#include "scanner/dev_cache.hpp"

namespace brindle::scanner {

namespace {

// Stands in for a category whose scanner has not been built yet.
CategoryResult no_items() { return std::vector<models::ScanItem>{}; }

ScannerTable make_default_table() {
    ScannerTable table;
    table.dotfiles = [](const auto&, auto, auto) { return no_items(); };
    table.dormant_apps = [](const auto&, auto, auto) { return no_items(); };
    table.app_support = [](const auto&, auto, auto) { return no_items(); };
    table.developer = [](const auto&, auto, auto) { return no_items(); };
    table.dev_stores = dev_stores::scan_roots;
    table.system_cache = [](const auto&, auto, auto) { return no_items(); };
    table.dev_cache = dev_cache::scan_dev_cache;
    table.browser = [](const auto&, auto, auto) { return no_items(); };
    table.backups = [](const auto&, auto, auto) { return no_items(); };
    table.large_files = [](const auto&, auto, auto, const auto&, auto, auto, auto) {
        return no_items();
    };
    table.downloads = [](const auto&, auto) { return no_items(); };
    table.trash = [](const auto&, auto) { return no_items(); };
    table.known_store_exclude_strings = dev_stores::known_store_exclude_strings;
    return table;
}

}  // namespace

const ScannerTable& default_scanner_table() {
    static const ScannerTable table = make_default_table();
    return table;
}

}  // namespace brindle::scanner
