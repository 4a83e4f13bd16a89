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
// path, or measures 0 bytes. No exclude list and no never-touch test apply. Never fails. Notes
// when its measuring began, for `measured_at`; thread-safe.
CategoryResult scan_downloads(const std::filesystem::path& home, ScopeList scope);

// When the measuring of the Downloads item `item` began, by the file system's clock in
// nanoseconds: anything in the folder changed at or after it may be missing from the item's size,
// or counted as it was. Exact when the last `scan_downloads` of this process made this very item
// (path, size and modification time alike); otherwise (results from an earlier run) the second
// after the item's `last_modified`, the folder's time read after its measuring: later entries
// changed it. None without either.
std::optional<std::int64_t> measured_at(const models::ScanItem& item);

}  // namespace brindle::scanner::downloads
