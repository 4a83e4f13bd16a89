#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The record of what the scans reached at the places they open by name, in the form it is kept
// in the data folder beside the results.
namespace brindle::places {

// The record file's name in the application data directory.
inline constexpr std::string_view kRecordFileName = "scan-places.json";

// The only record version this program reads and writes.
inline constexpr std::uint32_t kRecordVersion = 2;

// A place a scan reached through a symbolic link on the way from the home (or from "/" for one
// outside it): the folder the way ended in, by identity (`platform::PlaceIdentity`).
struct ReachedPlace {
    // The place as the scanners name it, with single separators.
    std::string path;
    std::string file_system;
    std::uint64_t inode = 0;
    std::optional<std::uint64_t> generation;
    std::optional<std::int64_t> born_at;

    bool operator==(const ReachedPlace&) const = default;
};

// When the measuring of the Downloads item began, with the item that measuring made.
struct DownloadsMeasure {
    std::string path;
    std::uint64_t size_bytes = 0;
    std::optional<std::int64_t> last_modified;
    // By the wall clock, in nanoseconds since 1970: everything the measure took in happened at
    // or before it (`platform::measuring_start_ns`).
    std::int64_t measured_at = 0;
    // The wall clock's bearing on the boot clock then (`platform::ClockReference`).
    std::string boot_id;
    std::int64_t wall_clock_offset = 0;

    bool operator==(const DownloadsMeasure&) const = default;
};

// The whole record.
struct PlaceRecord {
    std::uint32_t version = kRecordVersion;
    std::vector<ReachedPlace> places;
    std::optional<DownloadsMeasure> downloads;

    bool operator==(const PlaceRecord&) const = default;
};

// The compact JSON text of `record`: keys version, places (path, fileSystem, inode, generation,
// bornAt; the last two null where the file system keeps none), downloads (path, sizeBytes,
// lastModified, measuredAt, bootId, wallClockOffset, or null); no blanks, no newline at the end.
std::string record_text(const PlaceRecord& record);

// The record held in `text`: none when it does not parse strictly (every key required, others
// skipped) or its version is not `kRecordVersion`.
std::optional<PlaceRecord> parse_record(std::string_view text);

}  // namespace brindle::places
