#pragma once

#include <nlohmann/json_fwd.hpp>

namespace brindle::json {

// A parsed JSON value; objects keep their keys in the order written.
using Value = nlohmann::ordered_json;

}  // namespace brindle::json
