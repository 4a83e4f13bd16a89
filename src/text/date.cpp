#include "text/date.hpp"

#include <date/date.h>

#include <chrono>
#include <sstream>
#include <string>

namespace brindle::text {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` starts with `shape`, where '0' stands for any ASCII digit.
bool has_shape(std::string_view text, std::string_view shape) {
    if (text.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '0' ? !is_digit(text[i]) : text[i] != shape[i]) return false;
    }
    return true;
}

template <typename Duration>
std::optional<std::int64_t> parse_whole(const std::string& text, const char* pattern) {
    std::istringstream in(text);
    date::sys_time<Duration> instant;
    in >> date::parse(pattern, instant);
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
}

// The seconds east of UTC that a numeric offset names, from its sign and its two-digit hours and
// minutes; none beyond 23:59 either way (the date library would read "+2500" as 25 hours).
std::optional<std::int64_t> offset_seconds(char sign, std::string_view hours,
                                           std::string_view minutes) {
    const std::int64_t h = (hours[0] - '0') * 10 + (hours[1] - '0');
    const std::int64_t m = (minutes[0] - '0') * 10 + (minutes[1] - '0');
    if (h > 23 || m > 59) return std::nullopt;
    return (sign == '-' ? -1 : 1) * (h * 3600 + m * 60);
}

}  // namespace

std::optional<std::int64_t> unix_seconds_from_pattern(std::string_view text, const char* pattern) {
    // The library negates an offset it failed to read ("-0"), which overflows; so the offset
    // that ends the pattern is read here, a sign and four digits, and never reaches it.
    std::string_view rest(pattern);
    if (!rest.ends_with("%z")) {
        if (rest.find("%z") != std::string_view::npos) return std::nullopt;
        return parse_whole<std::chrono::seconds>(std::string(text), pattern);
    }
    rest.remove_suffix(2);
    if (rest.find("%z") != std::string_view::npos || text.size() < 5) return std::nullopt;
    const std::string_view offset = text.substr(text.size() - 5);
    if ((offset[0] != '+' && offset[0] != '-') || !has_shape(offset.substr(1), "0000"))
        return std::nullopt;
    const auto east = offset_seconds(offset[0], offset.substr(1, 2), offset.substr(3, 2));
    if (!east) return std::nullopt;
    auto local = parse_whole<std::chrono::seconds>(std::string(text.substr(0, text.size() - 5)),
                                                   std::string(rest).c_str());
    if (!local) return std::nullopt;
    return *local - *east;
}

std::optional<std::int64_t> unix_seconds_from_rfc3339(std::string_view text) {
    // The library reads fields of fewer digits than RFC 3339 demands, so the shape is checked
    // here; the calendar and the arithmetic are the library's.
    if (!has_shape(text, "0000-00-00T00:00:00") && !has_shape(text, "0000-00-00t00:00:00"))
        return std::nullopt;
    std::string normal(text.substr(0, 19));
    normal[10] = 'T';
    std::string_view rest = text.substr(19);
    if (rest.starts_with('.')) {
        std::size_t digits = 1;
        while (digits < rest.size() && is_digit(rest[digits])) ++digits;
        if (digits == 1) return std::nullopt;
        // Whole seconds are all that is kept, and a fraction only ever adds to them, so it is
        // dropped here: read in nanoseconds, a date past 2262 would overflow.
        rest.remove_prefix(digits);
    }
    if (rest == "Z" || rest == "z") {
        normal += "+00:00";
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') &&
               has_shape(rest.substr(1), "00:00") &&
               offset_seconds(rest[0], rest.substr(1, 2), rest.substr(4, 2))) {
        normal.append(rest);
    } else {
        return std::nullopt;
    }
    return parse_whole<std::chrono::seconds>(normal, "%Y-%m-%dT%H:%M:%S%Ez");
}

}  // namespace brindle::text
