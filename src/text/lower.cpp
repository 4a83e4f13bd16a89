#include "text/lower.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "text/lossy.hpp"

namespace brindle::text {

std::string lower_case(std::string_view text) {
    const std::string valid = lossy_utf8(text);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(valid);
    unicode.toLower(icu::Locale::getRoot());
    std::string lowered;
    unicode.toUTF8String(lowered);
    return lowered;
}

}  // namespace brindle::text
