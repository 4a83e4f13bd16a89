#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/scan.hpp"
#include "places/record.hpp"
#include "platform/clock.hpp"
#include "platform/fd.hpp"
#include "platform/folder_identity.hpp"

// What the scans reached at the places they open by name (the Downloads folder, the Trash, a
// package store's folder): the one record a deletion consults before it follows a symbolic link
// the user made there or on the way to it, and the moment the Downloads item's measuring began.
// Kept for the whole process, changed only by the scans of those places (never by a write of the
// results that scans nothing), written beside the results whenever they are and read at start.
// Thread-safe.
namespace brindle::places {

// One scan's look at a place: where the place leads when its measuring begins, and, once it is
// measured, `note` to record what it reached.
class Visit {
  public:
    // Looks where `place` leads now: its whole path resolved, from `home` when it lies below it,
    // else from "/".
    Visit(const std::filesystem::path& home, const std::filesystem::path& place);

    // Records the folder the place led to, when a symbolic link was on the way and the place
    // still leads to that same folder; else forgets the place, so that a deletion follows no
    // link there (a real folder, one that cannot be reached, or one that changed while it was
    // measured).
    void note() const;

  private:
    std::filesystem::path base_;
    std::string below_;
    std::string key_;
    std::optional<platform::PlaceLead> before_;
};

// The identity of the folder the last scan of `place` (single separators compared) reached
// through a symbolic link; none when it reached none that way, or no scan of it is recorded.
std::optional<platform::PlaceIdentity> reached(std::string_view place);

// When a measure of the Downloads folder began: by the wall clock (`platform::measuring_start_ns`),
// with the clock's bearing then.
struct MeasureStart {
    std::int64_t at_ns = 0;
    platform::ClockReference clock;
};

// Begins a measure (`platform::measuring_start_ns`); its walk may start on return.
MeasureStart begin_measure();

// How far the wall clock may seem to move against the boot clock between two readings without
// counting as set: well above the readings' own uncertainty, and far below any step a clock is
// set by.
inline constexpr std::int64_t kClockStepToleranceNs = 1'000'000;

// Records that the Downloads scan that made `item` began measuring at `began`.
void note_downloads_measure(const models::ScanItem& item, const MeasureStart& began);

// The time from which a change in the Downloads folder counts as made since the measuring of
// `item` began (an entry changed strictly later was not measured as it is now): the recorded
// time, when the scan that made this very item (path, size and modification time alike) is the
// one recorded, the machine has not started again since, the wall clock was not set since, either
// way (its bearing on the boot clock moved by no more than `kClockStepToleranceNs`), and the time
// is not later than now; else none.
std::optional<std::int64_t> downloads_measured_at(const models::ScanItem& item);

// Whether the recorded measure of the Downloads item `item` is of this very item but was taken
// before the machine started again or the wall clock was set: its time then tells nothing.
bool downloads_measure_outdated_by_clock(const models::ScanItem& item);

// The record to keep for `home`: its places at or under the home, or at the home's Trash folder
// (`trash`), in path order, and the Downloads measure of an item under the home.
PlaceRecord record_for(const std::filesystem::path& home, const std::filesystem::path& trash);

// Replaces the whole record, as read at start (none: nothing recorded). Of a place given twice,
// the first counts.
void replace(const std::optional<PlaceRecord>& record);

}  // namespace brindle::places
