#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "models/scan.hpp"
#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner::downloads {

// The Downloads category: the home's `Downloads` folder (measured through it when it is a link,
// the item's path staying the link's) as one item with the size of its whole tree, fixed
// identifier "downloads-folder". Nothing when the folder cannot be looked at, touches no scope
// path, or measures 0 bytes. No exclude list and no never-touch test apply. Never fails. Records
// where the folder led (`places::Visit`) and when its measuring began (`places::begin_measure`:
// its walk starts once the file system's clock has passed that time, see `measured_at`).
CategoryResult scan_downloads(const std::filesystem::path& home, ScopeList scope);

// The time from which a change in the Downloads folder counts as made since the measuring of the
// Downloads item `item` began, by the wall clock in nanoseconds: an entry changed strictly later
// may be missing from the item's size, or counted as it was; one changed at or before it was
// measured as it is, unless changed again. Known when the last recorded Downloads scan, of this
// process or (read at start) of an earlier one, made this very item (path, size and
// modification time alike), and neither a new boot nor a step of the wall clock, either way, came
// between (`places::downloads_measured_at`); else none.
std::optional<std::int64_t> measured_at(const models::ScanItem& item);

// Whether the recorded measure of `item` is of this very item but a new boot or a step of the
// wall clock came since, so that when it began is not known any more.
bool measured_before_the_clock_was_set(const models::ScanItem& item);

}  // namespace brindle::scanner::downloads
