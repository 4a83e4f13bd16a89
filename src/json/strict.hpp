#pragma once

// Strict JSON parsing: the rules every reader of the system shares, usable from a DOM reader
// (`parse`) and from a streaming SAX handler alike (`KeyTracker`, `RawNumber`, `whole_number`).
//
// A streaming handler (for documents too large for a DOM) keeps the same rules this way:
//
//     struct Handler : nlohmann::json_sax<json::Value> {
//         json::KeyTracker keys;
//         std::string error;
//         bool start_object(std::size_t) override { keys.open_object(); return true; }
//         bool end_object() override { keys.close_object(); return true; }
//         bool key(std::string& k) override {
//             if (auto e = keys.add_key(k)) { error = *e; return false; }
//             return true;
//         }
//         bool number_unsigned(std::uint64_t v) override {
//             auto n = json::whole_number<std::uint32_t>(json::RawNumber::non_negative(v));
//             ...
//         }
//         ...
//     };

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/value.hpp"

namespace brindle::json {

// Tracks the keys of every open object so that a key given twice in one object is caught while
// parsing (a parsed value can no longer show it). Keys only ever belong to the innermost object.
class KeyTracker {
  public:
    void open_object();
    void close_object();
    // Records `key` in the innermost open object; returns "duplicate field `key`" when it was
    // already there.
    std::optional<std::string> add_key(std::string_view key);

  private:
    std::vector<std::unordered_set<std::string>> open_;
};

// A number as the parser reported it, before any conversion to a field's width.
struct RawNumber {
    enum class Kind { Negative, NonNegative, NotWhole };
    Kind kind = Kind::NonNegative;
    std::int64_t negative = 0;
    std::uint64_t non_negative = 0;
    // The number as written, for NotWhole (a fraction part or an exponent, even 1.0 or 1e2).
    std::string text;

    static RawNumber of_negative(std::int64_t value);
    static RawNumber of_non_negative(std::uint64_t value);
    static RawNumber of_not_whole(std::string text);
};

// The error text for a number that does not fit `expected` ("an unsigned 32-bit integer").
std::string number_error(const RawNumber& number, std::string_view expected);

// What a field of integer type T is described as in error texts.
template <std::integral T>
std::string integer_description() {
    std::string text = std::is_signed_v<T> ? "a signed " : "an unsigned ";
    return text + std::to_string(std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0)) +
           "-bit integer";
}

// `number` as a T, checked against T's range before any conversion: a number that is not whole,
// a negative one for an unsigned T, or one beyond T's width is an error.
template <std::integral T>
std::expected<T, std::string> whole_number(const RawNumber& number) {
    using Limits = std::numeric_limits<T>;
    switch (number.kind) {
        case RawNumber::Kind::NotWhole:
            break;
        case RawNumber::Kind::Negative:
            if (std::is_signed_v<T> &&
                number.negative >= static_cast<std::int64_t>(Limits::min())) {
                return static_cast<T>(number.negative);
            }
            break;
        case RawNumber::Kind::NonNegative:
            if (number.non_negative <= static_cast<std::uint64_t>(Limits::max())) {
                return static_cast<T>(number.non_negative);
            }
            break;
    }
    return std::unexpected(number_error(number, integer_description<T>()));
}

// The number held by `value`; requires value.is_number().
RawNumber raw_number(const Value& value);

// How an unexpected value is named in error texts: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe(const Value& value);

// "invalid type: <what value is>, expected <expected>".
std::string invalid_type(const Value& value, std::string_view expected);

// Parses `text` as one JSON document. Fails on a syntax error (with the position), on trailing
// content and on a key given twice in one object ("duplicate field `k`").
std::expected<Value, std::string> parse(std::string_view text);

// How a document is written.
enum class Layout {
    Compact,  // no whitespace between tokens
    Pretty,   // two spaces per level, no trailing newline
};

// `value` as text: non-ASCII written as raw UTF-8, never escaped. Never throws: any text that is
// not valid UTF-8 is written with replacement characters.
std::string dump(const Value& value, Layout layout = Layout::Compact);

// `text` made valid UTF-8 for writing (unchanged when it already is).
std::string writable_text(std::string_view text);

}  // namespace brindle::json
