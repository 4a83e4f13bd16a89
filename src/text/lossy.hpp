#pragma once

#include <string>
#include <string_view>

namespace brindle::text {

// `bytes` as valid UTF-8: every invalid sequence becomes one U+FFFD per maximal subpart (the
// Unicode standard's recommended practice), so E2 82 "A" gives U+FFFD "A" and ED A0 80 gives three
// U+FFFD. Valid input comes back unchanged. Stable identifiers hash these texts: the rule is exact.
std::string lossy_utf8(std::string_view bytes);

// Whether `bytes` is valid UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace brindle::text
