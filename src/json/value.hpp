#pragma once

#include <nlohmann/json_fwd.hpp>

namespace brindle::json {

// A parsed JSON value; objects keep their keys in the order written. An object from `parse` keeps
// every occurrence of a key given twice, so that each reader decides what a repeat means (a
// record rejects any repeated key, declared or not; a map keeps the last value). No value from
// `parse` nests deeper than `kMaxDepth`. `find`, `at`, `contains` and
// `operator[]` see only the first occurrence: read parsed objects through a field table, a map
// codec or `record_member`.
using Value = nlohmann::ordered_json;

}  // namespace brindle::json
