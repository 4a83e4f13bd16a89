#pragma once

#include <cstdint>
#include <functional>

namespace brindle::testing {

// Runs `body` in a forked child whose files may grow to at most `max_file_bytes` (a write past it
// fails with "File too large", as on a full disk) and returns the child's exit status: `body`'s
// result, or -1 when a signal ended the child.
int run_with_file_size_limit(std::uint64_t max_file_bytes, const std::function<int()>& body);

}  // namespace brindle::testing
