// The place-record reader on a damaged or foreign `scan-places.json`: none for what does not
// parse strictly, a record it takes writes back to a text that reads as the same record, and,
// read at start from the data folder, each of its places is what a deletion then consults, by
// its first entry.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "json/strict.hpp"
#include "paths/components.hpp"
#include "places/places.hpp"
#include "places/record.hpp"
#include "scan_cache/state.hpp"
#include "scan_cache/store.hpp"
#include "support.hpp"

namespace {

using namespace brindle;

std::filesystem::path home;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = fuzz::private_home();
    std::filesystem::create_directory(home / ".brindle");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::input(data, size);
    fuzz::put_file(home / ".brindle" / places::kRecordFileName, text);
    scan_cache::AppScanState state;
    fuzz::require(scan_cache::hydrate_state(state).has_value(),
                  "a start with no results file and any record is no error");
    const auto record = places::parse_record(text);
    if (!record) {
        fuzz::require(!places::record_for("/", "/").downloads, "no record, no measure held");
        return 0;
    }
    fuzz::require(json::parse(text).has_value(), "a record is read only from valid JSON");
    fuzz::require(record->version == places::kRecordVersion, "only this version is read");
    const std::string written = places::record_text(*record);
    const auto again = places::parse_record(written);
    fuzz::require(again.has_value(), "a written record reads again");
    fuzz::require(places::record_text(*again) == written,
                  "a record read back writes the same text");
    for (const places::ReachedPlace& place : record->places) {
        const std::string key = paths::with_single_separators(place.path);
        const auto first = std::ranges::find_if(record->places, [&](const auto& other) {
            return paths::with_single_separators(other.path) == key;
        });
        fuzz::require(places::reached(place.path) ==
                          platform::PlaceIdentity{first->file_system, first->inode,
                                                  first->generation, first->born_at},
                      "each place read at start is held as its first entry");
    }
    return 0;
}
