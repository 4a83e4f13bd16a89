#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "models/enums.hpp"

namespace brindle::auto_scan {

// The categories a drain works from, given the configuration's enabled categories: the list
// unchanged (order and repeats kept) when it is not empty, else all twelve in the order scans
// run them.
std::vector<models::Category> enabled_categories(std::span<const models::Category> configured);

// `enabled_categories` of the `enabledCategories` in the stored configuration, read afresh
// (`config::read_app_config`, whose error text is passed on unchanged).
std::expected<std::vector<models::Category>, std::string> read_enabled_categories();

}  // namespace brindle::auto_scan
