#include "scan_cache/store.hpp"

#include <utility>

#include "json/table.hpp"
#include "models/tables.hpp"
#include "paths/app_data_dir.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"

namespace brindle::scan_cache {

const json::Table<ScanCacheStore>& json_table(json::Tag<ScanCacheStore>) {
    static const auto& table = *new json::Table<ScanCacheStore>(
        "ScanCacheStore", {
                              json::field("version", &ScanCacheStore::version),
                              json::field("scannedAt", &ScanCacheStore::scanned_at),
                              json::field("items", &ScanCacheStore::items),
                              json::field("summary", &ScanCacheStore::summary),
                          });
    return table;
}

std::string store_text(const ScanCacheStore& store) {
    return json::write(store, json::Layout::Compact);
}

std::optional<ScanCacheStore> parse_store(std::string_view text) {
    auto store = json::read_text<ScanCacheStore>(text);
    if (!store || store->version != kStoreVersion) return std::nullopt;
    return std::move(*store);
}

std::expected<void, std::string> write_store(const ScanCacheStore& store) {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    auto folder = paths::make_data_folder(*dir);
    if (!folder) return std::unexpected("create cache dir: " + folder.error());
    // The JSON writer makes invalid texts lossy instead of failing, so serialising cannot fail.
    const std::string text = store_text(store);
    auto written = platform::write_file_atomic(*folder, std::string(kStoreFileName), text);
    if (!written) {
        const bool at_open = written.error().step == platform::WriteFailure::Step::Open;
        return std::unexpected((at_open ? "open scan cache: " : "write scan cache: ") +
                               written.error().cause);
    }
    return {};
}

std::expected<bool, std::string> hydrate_state(AppScanState& state) {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    const auto file = *dir / kStoreFileName;
    if (!platform::file_stat(file, /*follow_links=*/true)) return false;
    auto text = platform::read_file(file);
    if (!text) return std::unexpected("read scan cache: " + text.error());
    auto store = parse_store(*text);
    if (!store) return false;

    // Holding `items` while the other two are set keeps a concurrent reader from seeing the new
    // items beside an old summary.
    auto items = state.items.lock();
    *items = std::move(store->items);
    *state.summary.lock() = std::move(store->summary);
    *state.scanned_at.lock() = store->scanned_at;
    return true;
}

}  // namespace brindle::scan_cache
