#include "scan_cache/store.hpp"

#include <utility>

#include "json/table.hpp"
#include "models/tables.hpp"
#include "paths/app_data_dir.hpp"
#include "places/places.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "platform/home.hpp"
#include "platform/trash_dir.hpp"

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

namespace {

// Replaces the data folder's file `name` with `text`; a failure reads "create cache dir: ", or
// `what` after "open " or "write ", followed by the system's text.
std::expected<void, std::string> write_data_file(std::string_view name, std::string_view text,
                                                 std::string_view what) {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    auto folder = paths::make_data_folder(*dir);
    if (!folder) return std::unexpected("create cache dir: " + folder.error());
    auto written = platform::write_file_atomic(*folder, std::string(name), text);
    if (!written) {
        const bool at_open = written.error().step == platform::WriteFailure::Step::Open;
        return std::unexpected((at_open ? "open " : "write ") + std::string(what) + ": " +
                               written.error().cause);
    }
    return {};
}

// The place record in the data folder; none when it is missing, cannot be read or does not
// parse.
std::optional<places::PlaceRecord> read_place_record(const std::filesystem::path& dir) {
    // A few places: anything much larger is no record of ours.
    constexpr std::uint64_t kMaxBytes = 1 << 20;
    auto text = platform::read_regular_file(dir / places::kRecordFileName, kMaxBytes);
    if (!text || !*text) return std::nullopt;
    return places::parse_record(**text);
}

}  // namespace

std::expected<void, std::string> write_store(const ScanCacheStore& store) {
    // The JSON writer makes invalid texts lossy instead of failing, so serialising cannot fail.
    return write_data_file(kStoreFileName, store_text(store), "scan cache");
}

std::expected<void, std::string> write_place_record() {
    const auto home = platform::home_dir();
    if (!home) return std::unexpected(std::string("No home directory."));
    return write_data_file(
        places::kRecordFileName,
        places::record_text(places::record_for(*home, platform::user_trash_dir(*home))),
        "scan places");
}

std::expected<bool, std::string> hydrate_state(AppScanState& state) {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    places::replace(read_place_record(*dir));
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
