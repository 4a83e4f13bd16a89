// The strict JSON reader on each record of the data model. The first byte picks the record; the
// rest is the document. A document the reader takes is written back and read again: the second
// reading gives the same record (the same text when written), and the writer's text is valid
// JSON. A rejected document gives an error text.

#include <cstddef>
#include <cstdint>

#include "json/strict.hpp"
#include "models/json.hpp"
#include "support.hpp"

namespace {

using namespace brindle;

template <class R>
void check(std::string_view text) {
    auto read = models::from_json<R>(text);
    if (!read) {
        fuzz::require(!read.error().empty(), "a rejected record has an error text");
        return;
    }
    fuzz::require(json::parse(text).has_value(), "a record is read only from valid JSON");
    const std::string written = models::to_json(*read);
    auto again = models::from_json<R>(written);
    fuzz::require(again.has_value(), "a written record reads again");
    fuzz::require(models::to_json(*again) == written, "a record read back writes the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::input(data + 1, size - 1);
    switch (data[0] % 14) {
        case 0:
            check<models::ScanItem>(text);
            break;
        case 1:
            check<models::ScanSummary>(text);
            break;
        case 2:
            check<models::CategorySummary>(text);
            break;
        case 3:
            check<models::CachedScan>(text);
            break;
        case 4:
            check<models::ScanConfig>(text);
            break;
        case 5:
            check<models::StoreEntry>(text);
            break;
        case 6:
            check<models::FolderListing>(text);
            break;
        case 7:
            check<models::SubfolderEntry>(text);
            break;
        case 8:
            check<models::FolderFilesAggregate>(text);
            break;
        case 9:
            check<models::BrowserCleanerRequest>(text);
            break;
        case 10:
            check<models::Category>(text);
            break;
        case 11:
            check<models::Verdict>(text);
            break;
        case 12:
            check<models::StoreKind>(text);
            break;
        case 13:
            check<models::BrowserKind>(text);
            break;
    }
    return 0;
}
