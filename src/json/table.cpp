/*
 * Defines the string codec's UTF-8 check out of line, delegating to `text::is_valid_utf8`.
 */
#include "json/table.hpp"

#include "text/lossy.hpp"

namespace brindle::json {

bool Codec<std::string>::is_valid_utf8_text(std::string_view text) {
    return text::is_valid_utf8(text);
}

}  // namespace brindle::json
