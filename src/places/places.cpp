/*
 * Keeps, for the whole process, the folder identities that scans reached through symbolic links at
 * named places, and the last Downloads measure, in one Held value guarded by held_mutex. A Visit
 * looks where its place leads when built and again in note. The Downloads measure is stored by
 * note_downloads_measure and checked against an item and the current clock. record_for copies the
 * state out, and replace swaps a loaded record in.
 */
#include "places/places.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/clock.hpp"

namespace brindle::places {
namespace {

struct Held {
    std::map<std::string, platform::PlaceIdentity, std::less<>> places;
    std::optional<DownloadsMeasure> downloads;
};

std::mutex held_mutex;
Held held;

// Every insert, lookup and erase goes through this key, so spellings of one place that differ only
// in repeated separators share an entry.
std::string key_of(std::string_view place) { return paths::with_single_separators(place); }

// The recorded Downloads measure when it is the one that made `item`.
std::optional<DownloadsMeasure> measure_of(const models::ScanItem& item) {
    std::optional<DownloadsMeasure> measure;
    {
        const std::lock_guard lock(held_mutex);
        measure = held.downloads;
    }
    // All three must match: a rescan that changed the item's size or modification time gets none,
    // even at the same path.
    if (!measure || measure->path != item.path || measure->size_bytes != item.size_bytes ||
        measure->last_modified != item.last_modified)
        return std::nullopt;
    return measure;
}

// How far the wall clock moved against the boot clock since `measure`; none after a new boot.
std::optional<std::int64_t> clock_moved_since(const DownloadsMeasure& measure,
                                              const platform::ClockReference& now) {
    if (measure.boot_id != now.boot_id) return std::nullopt;
    // Example: recorded offset 5,000,000 and now 5,400,000 give 400,000, inside the 1,000,000
    // tolerance; now 7,000,000 gives 2,000,000, outside it.
    return now.wall_offset_ns - measure.wall_clock_offset;
}

bool within_tolerance(std::int64_t moved) {
    return moved >= -kClockStepToleranceNs && moved <= kClockStepToleranceNs;
}

}  // namespace

Visit::Visit(const std::filesystem::path& home, const std::filesystem::path& place)
    : base_("/"), key_(key_of(place.native())) {
    const std::string home_key = key_of(home.native());
    // Example: home "/home/u" and place "/home/u/Downloads" give base home and below "Downloads",
    // the +1 skipping the separator. A place equal to the home, or any place when the home is "/",
    // is walked from "/" without its first byte.
    if (home_key != "/" && key_ != home_key && paths::is_within(key_, home_key)) {
        base_ = home;
        below_ = key_.substr(home_key.size() + 1);
    } else {
        below_ = key_.substr(1);
    }
    before_ = platform::place_lead(base_, below_);
}

void Visit::note() const {
    const auto after = platform::place_lead(base_, below_);
    const std::lock_guard lock(held_mutex);
    // A place is kept only when a link was on the way and both looks agree; otherwise the erase
    // also drops an entry left by an earlier scan.
    if (before_ && before_->through_link && after == before_)
        held.places.insert_or_assign(key_, before_->identity);
    else
        held.places.erase(key_);
}

std::optional<platform::PlaceIdentity> reached(std::string_view place) {
    const std::string key = key_of(place);
    const std::lock_guard lock(held_mutex);
    const auto found = held.places.find(key);
    if (found == held.places.end()) return std::nullopt;
    return found->second;
}

MeasureStart begin_measure() {
    MeasureStart start;
    start.clock = platform::clock_reference();
    start.at_ns = platform::measuring_start_ns();
    return start;
}

void note_downloads_measure(const models::ScanItem& item, const MeasureStart& began) {
    const std::lock_guard lock(held_mutex);
    held.downloads = DownloadsMeasure{item.path,   item.size_bytes,     item.last_modified,
                                      began.at_ns, began.clock.boot_id, began.clock.wall_offset_ns};
}

std::optional<std::int64_t> downloads_measured_at(const models::ScanItem& item) {
    const auto measure = measure_of(item);
    if (!measure) return std::nullopt;
    // A clock set since, either way, or a new boot: the files' stamps and the recorded time are
    // no longer of one clock.
    const auto moved = clock_moved_since(*measure, platform::clock_reference());
    if (!moved || !within_tolerance(*moved)) return std::nullopt;
    // A damaged record's time bounds nothing.
    if (measure->measured_at > platform::measure_clock_ns()) return std::nullopt;
    return measure->measured_at;
}

bool downloads_measure_outdated_by_clock(const models::ScanItem& item) {
    const auto measure = measure_of(item);
    if (!measure) return false;
    const auto moved = clock_moved_since(*measure, platform::clock_reference());
    // Unlike downloads_measured_at, a measured_at later than now is not counted here.
    return !moved || !within_tolerance(*moved);
}

PlaceRecord record_for(const std::filesystem::path& home, const std::filesystem::path& trash) {
    const std::string home_key = key_of(home.native());
    const std::string trash_key = key_of(trash.native());
    PlaceRecord record;
    const std::lock_guard lock(held_mutex);
    // The map iterates in key order, so the places come out in path order.
    for (const auto& [path, identity] : held.places)
        if (paths::is_within(path, home_key) || path == trash_key)
            record.places.push_back({path, identity.file_system, identity.inode,
                                     identity.generation, identity.born_ns});
    if (held.downloads && paths::is_within(held.downloads->path, home_key))
        record.downloads = held.downloads;
    return record;
}

void replace(const std::optional<PlaceRecord>& record) {
    Held fresh;
    if (record) {
        for (const ReachedPlace& place : record->places)
            fresh.places.emplace(key_of(place.path),
                                 platform::PlaceIdentity{place.file_system, place.inode,
                                                         place.generation, place.born_at});
        fresh.downloads = record->downloads;
    }
    // The new state is built without the lock and moved in under it, so readers see either the
    // whole old state or the whole new one.
    const std::lock_guard lock(held_mutex);
    held = std::move(fresh);
}

}  // namespace brindle::places
