#pragma once

#include <string>
#include <string_view>

namespace brindle::text {

// `text` in lower case by Unicode's full default mappings, independent of any locale: one
// character may become several ("İ" gives "i" and a combining dot), and a final capital sigma
// becomes "ς". Invalid UTF-8 is first made lossy (`lossy_utf8`). ASCII-only lower-casing is wrong
// for names such as ".ÜBERTOOL".
std::string lower_case(std::string_view text);

}  // namespace brindle::text
