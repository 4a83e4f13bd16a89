#pragma once

#include <filesystem>

#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner::downloads {

// The Downloads category: the home's `Downloads` folder (measured through it when it is a link,
// the item's path staying the link's) as one item with the size of its whole tree, fixed
// identifier "downloads-folder". Nothing when the folder cannot be looked at, touches no scope
// path, or measures 0 bytes. No exclude list and no never-touch test apply. Never fails.
CategoryResult scan_downloads(const std::filesystem::path& home, ScopeList scope);

}  // namespace brindle::scanner::downloads
