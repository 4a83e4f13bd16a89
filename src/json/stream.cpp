/*
 * Writes JSON text straight into a string, byte for byte as `dump` would write it. `append_string`
 * copies plain ASCII strings between quotes and sends every other string through a `Value` and
 * `dump`. `float_text` rewrites a float's shortest scientific form in `dump`'s decimal or exponent
 * layout.
 */
#include "json/stream.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "json/strict.hpp"

namespace brindle::json {

void append_string(std::string& out, std::string_view text) {
    // Printable ASCII other than a quote or backslash needs no escape, so "docs/a.txt" is copied
    // as is. Control characters and non-ASCII bytes go through `dump`, which escapes them and
    // replaces invalid UTF-8.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        out += dump(Value(writable_text(text)));
        return;
    }
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    out += text;
    out += '"';
}

std::string float_text(float value) {
    if (!std::isfinite(value)) return "null";
    // The shortest digits, from the scientific form "d.ddde-XX".
    char buffer[64];
    // Scientific `to_chars` with no precision gives the shortest digits that read back as the same
    // float. The magnitude is written and the sign added from `signbit`, so -0.0f becomes "-0.0".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

    // The layout of `dump`: plain decimals for point positions -4 < n <= 15, else an exponent of
    // at least two digits.
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // the value is 0.DIGITS times ten to the n
    std::string text = std::signbit(value) ? "-" : "";
    // Traces through the branches: 50.0f gives digits "5" with n=2, so "50.0"; 0.125f gives "125"
    // with n=0, so "0.125"; 1e-5f gives n=-4, so "1e-05"; 1.5e20f gives "15" with n=21, so
    // "1.5e+20".
    if (k <= n && n <= 15) {
        text += digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
    } else if (0 < n && n <= 15) {
        text += digits.substr(0, static_cast<std::size_t>(n)) + "." +
                digits.substr(static_cast<std::size_t>(n));
    } else if (-4 < n && n <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        text += digits.substr(0, 1);
        if (k > 1) text += "." + digits.substr(1);
        const int shown = n - 1;
        text += shown < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(std::abs(shown));
        text += (magnitude.size() < 2 ? "0" : "") + magnitude;
    }
    return text;
}

}  // namespace brindle::json
