#pragma once

#include <span>
#include <vector>

#include "models/enums.hpp"

namespace brindle::auto_scan {

// The categories a drain works from, given the configuration's enabled categories: the list
// unchanged (order and repeats kept) when it is not empty, else all twelve in the order scans
// run them.
std::vector<models::Category> enabled_categories(std::span<const models::Category> configured);

}  // namespace brindle::auto_scan
