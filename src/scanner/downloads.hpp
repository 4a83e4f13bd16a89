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
// where the folder led (`places::Visit`) and when its measuring began (`measured_at`).
CategoryResult scan_downloads(const std::filesystem::path& home, ScopeList scope);

// When the measuring of the Downloads item `item` began, by the file system's clock in
// nanoseconds: anything in the folder changed at or after it may be missing from the item's size,
// or counted as it was. Known when the last recorded Downloads scan, of this process or (read at
// start) of an earlier one, made this very item (path, size and modification time alike) and
// that time has come; else none.
std::optional<std::int64_t> measured_at(const models::ScanItem& item);

}  // namespace brindle::scanner::downloads
