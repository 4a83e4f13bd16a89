#pragma once

#include <string_view>

namespace brindle::text {

// `text` with Unicode white space (the White_Space property) trimmed from both ends. A byte that
// is not valid UTF-8 ends the trim on its side. The view points into `text`.
std::string_view trim_white_space(std::string_view text);

}  // namespace brindle::text
