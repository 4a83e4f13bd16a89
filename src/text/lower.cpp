/*
 * Lower-cases text through ICU with the root locale after making it valid UTF-8, and compares
 * texts byte by byte with only ASCII letters folded.
 */
#include "text/lower.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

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

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Texts of different lengths are unequal, since ranges::equal checks the sizes.
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace brindle::text
