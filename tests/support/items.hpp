#pragma once

#include <string>
#include <vector>

#include "models/scan.hpp"

namespace brindle::testing {

// The items' names, in their order: what most scanner tests compare.
inline std::vector<std::string> item_names(const std::vector<models::ScanItem>& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const models::ScanItem& item : items) names.push_back(item.name);
    return names;
}

}  // namespace brindle::testing
