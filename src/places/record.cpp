/*
 * Describes each record struct to the JSON layer as a table of camelCase keys bound to its
 * members. With those tables, records are written as compact text and read back, and any other
 * record version is refused.
 */
#include "places/record.hpp"

#include <utility>

#include "json/table.hpp"

namespace brindle::places {

const json::Table<ReachedPlace>& json_table(json::Tag<ReachedPlace>) {
    // The table is built on the first call, under thread-safe static initialisation, and never
    // deleted, so the returned reference stays valid until the process ends. The other two tables
    // follow the same pattern.
    static const auto& table = *new json::Table<ReachedPlace>(
        "ReachedPlace", {
                            json::field("path", &ReachedPlace::path),
                            json::field("fileSystem", &ReachedPlace::file_system),
                            json::field("inode", &ReachedPlace::inode),
                            json::field("generation", &ReachedPlace::generation),
                            json::field("bornAt", &ReachedPlace::born_at),
                        });
    return table;
}

const json::Table<DownloadsMeasure>& json_table(json::Tag<DownloadsMeasure>) {
    static const auto& table = *new json::Table<DownloadsMeasure>(
        "DownloadsMeasure",
        {
            json::field("path", &DownloadsMeasure::path),
            json::field("sizeBytes", &DownloadsMeasure::size_bytes),
            json::field("lastModified", &DownloadsMeasure::last_modified),
            json::field("measuredAt", &DownloadsMeasure::measured_at),
            json::field("bootId", &DownloadsMeasure::boot_id),
            json::field("wallClockOffset", &DownloadsMeasure::wall_clock_offset),
        });
    return table;
}

const json::Table<PlaceRecord>& json_table(json::Tag<PlaceRecord>) {
    static const auto& table = *new json::Table<PlaceRecord>(
        "PlaceRecord", {
                           json::field("version", &PlaceRecord::version),
                           json::field("places", &PlaceRecord::places),
                           json::field("downloads", &PlaceRecord::downloads),
                       });
    return table;
}

std::string record_text(const PlaceRecord& record) {
    return json::write(record, json::Layout::Compact);
}

std::optional<PlaceRecord> parse_record(std::string_view text) {
    auto record = json::read_text<PlaceRecord>(text);
    // A text that parses but holds another version, older or newer, gives none, just as unparsable
    // text does, so nothing from another layout is ever returned.
    if (!record || record->version != kRecordVersion) return std::nullopt;
    return std::move(*record);
}

}  // namespace brindle::places
