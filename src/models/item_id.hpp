#pragma once

#include <string>

namespace brindle::models {

// A new random version-4 UUID in its hyphenated lower-case text form, the identifier a scanner
// gives each item it makes. Safe from any thread.
std::string new_item_id();

}  // namespace brindle::models
