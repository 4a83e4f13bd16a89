#pragma once

#include <string_view>

namespace brindle::text {

// `text` without the Unicode white space (the White_Space property) at either end; the view
// points into `text`. Trimming stops at the first byte that is not valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace brindle::text
