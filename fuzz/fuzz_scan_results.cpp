// The results-store loader on a damaged or foreign `scan-results.json`: none for what does not
// parse strictly, and a store it takes writes back to a text that reads as the same store.

#include <cstddef>
#include <cstdint>

#include "json/strict.hpp"
#include "scan_cache/store.hpp"
#include "support.hpp"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::input(data, size);
    auto store = scan_cache::parse_store(text);
    if (!store) return 0;
    fuzz::require(json::parse(text).has_value(), "a store is read only from valid JSON");
    fuzz::require(store->version == scan_cache::kStoreVersion, "only version 2 is read");
    const std::string written = scan_cache::store_text(*store);
    auto again = scan_cache::parse_store(written);
    fuzz::require(again.has_value(), "a written store reads again");
    fuzz::require(scan_cache::store_text(*again) == written,
                  "a store read back writes the same text");
    return 0;
}
