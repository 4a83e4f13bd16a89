#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/scan.hpp"
#include "scan_cache/state.hpp"

namespace brindle::scan_cache {

// The results file's name in the application data directory.
inline constexpr std::string_view kStoreFileName = "scan-results.json";

// The only results file version this program reads and writes.
inline constexpr std::uint32_t kStoreVersion = 2;

// The content of the results file.
struct ScanCacheStore {
    std::uint32_t version = kStoreVersion;
    std::int64_t scanned_at = 0;
    std::vector<models::ScanItem> items;
    models::ScanSummary summary;

    bool operator==(const ScanCacheStore&) const = default;
};

// The compact JSON text of `store`: keys version, scannedAt, items, summary; no blanks and no
// newline at the end. Never fails.
std::string store_text(const ScanCacheStore& store);

// The store held in `text`: none when it does not parse strictly (all four keys required, others
// skipped) or its version is not 2.
std::optional<ScanCacheStore> parse_store(std::string_view text);

// Replaces the results file with `store`, creating the data directory and its parents first.
// Fails with the data directory's own error, or "create cache dir: ", "open scan cache: " or
// "write scan cache: " followed by the system's text; a failed write leaves the previous file.
std::expected<void, std::string> write_store(const ScanCacheStore& store);

// Replaces the place record (`places::kRecordFileName`) in the data directory with what is
// recorded for the home (`places::record_for`). Fails as `write_store` does, with "open scan
// places: " or "write scan places: " for the file, or "No home directory.".
std::expected<void, std::string> write_place_record();

// Fills the state's items, then summary, then scan time from the results file, using the stored
// summary unchanged, and says whether it did. Replaces what is recorded of the places
// (`places::replace`) with the place record of the data directory, or with nothing when that is
// missing, unreadable or damaged. A missing file, one that does not parse and one of
// another version leave the state as it was and are not errors (false); a file that exists but
// cannot be read fails with "read scan cache: " and the system's text. Meant for start-up,
// before other threads run.
std::expected<bool, std::string> hydrate_state(AppScanState& state);

}  // namespace brindle::scan_cache
