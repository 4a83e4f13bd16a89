#pragma once

#include <string>
#include <string_view>

namespace brindle::text {

// `text` in lower case by Unicode's full default mappings, independent of any locale: one
// character may become several ("İ" gives "i" and a combining dot), and a final capital sigma
// becomes "ς". Invalid UTF-8 is first made lossy (`lossy_utf8`). ASCII-only lower-casing is wrong
// for names such as ".ÜBERTOOL".
std::string lower_case(std::string_view text);

// Whether the two texts are equal once the ASCII letters A to Z are taken as a to z; every other
// byte compares exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace brindle::text
