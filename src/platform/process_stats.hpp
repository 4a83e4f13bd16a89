#pragma once

#include <cstdint>

namespace brindle::platform {

// The largest resident set this process has had so far, in kibibytes.
std::uint64_t peak_rss_kb();

}  // namespace brindle::platform
