#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brindle::models {

// A path whose removal failed, with the error's text; written as a two-element array.
using DeleteFailure = std::pair<std::string, std::string>;

// The outcome of one deletion request or one emptying of the Trash.
struct DeleteResult {
    std::vector<std::string> succeeded;
    std::vector<DeleteFailure> failed;
    std::uint64_t bytes_freed = 0;
    // The paths of `failed` of which a part went before they stopped, in list order (what went
    // counts in `bytes_freed`): the delete log names them beside `succeeded`. Not in the reply.
    std::vector<std::string> partly_gone = {};

    bool operator==(const DeleteResult&) const = default;
};

// Progress of a running deletion; `current_path` is empty in the last event.
struct DeleteProgress {
    std::string current_path;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    std::uint64_t bytes_deleted = 0;
    std::uint64_t total_bytes = 0;

    bool operator==(const DeleteProgress&) const = default;
};

}  // namespace brindle::models
