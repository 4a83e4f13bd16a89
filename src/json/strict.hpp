#pragma once

// Strict JSON parsing: the rules every reader of the system shares, usable from a DOM reader
// (`parse`) and from a streaming SAX handler alike (`KeyTracker`, `RawNumber`, `whole_number`).
//
// A streaming handler (for documents too large for a DOM) keeps the same rules this way, tracking
// the keys of record objects (declared or not) only: a map's repeated key keeps its last value,
// and whatever sits inside a skipped (undeclared) value is not looked at, its depth aside:
//
//     struct Handler : nlohmann::json_sax<json::Value> {
//         json::KeyTracker keys;
//         json::Nesting nesting;
//         std::string error;
//         bool start_object(std::size_t) override {
//             if (auto e = nesting.open()) { error = *e; return false; }
//             keys.open_object(/*track=*/next_is_record());  // false for maps and skipped values
//             return true;
//         }
//         bool end_object() override { nesting.close(); keys.close_object(); return true; }
//         bool key(std::string& k) override {
//             if (auto e = keys.add_key(k)) { error = *e; return false; }
//             if (!is_declared(k)) return skip_next_value();
//             return true;
//         }
//         bool number_unsigned(std::uint64_t v) override {
//             auto n = json::whole_number<std::uint32_t>(json::RawNumber::of_non_negative(v));
//             ...
//         }
//         bool parse_error(std::size_t, const std::string& token,
//                          const nlohmann::detail::exception& e) override {
//             error = json::syntax_error(token, e);
//             return false;
//         }
//         ...
//     };
//     auto done = json::sax_parse(text, handler);  // not the library's own: see `sax_parse`

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/value.hpp"

namespace brindle::json {

// Tracks the keys of the open record objects of a streaming reader, so that a key given twice is
// caught while parsing, whether the record declares it or not. Keys only ever belong to the
// innermost open object. Apply it to record objects only: open a map, or an object inside a
// skipped value, with `track` false.
class KeyTracker {
  public:
    // Opens an object whose keys `add_key` checks when `track` is true and ignores otherwise.
    void open_object(bool track = true);
    // Closes the innermost open object, forgetting its keys; nothing when none is open.
    void close_object();
    // Records `key` in the innermost open object; returns "duplicate field `key`" when it was
    // already there. Does nothing for an untracked object.
    std::optional<std::string> add_key(std::string_view key);

  private:
    struct Open {
        bool track = true;
        std::unordered_set<std::string> keys;
    };
    std::vector<Open> open_;
};

// How deep values may nest in any document read, objects and arrays alike. Every stored or
// foreign file is flat by far; the limit is there so that hostile nesting fails as a parse error
// long before any reader (or a recursive copy, dump or destructor of a value) could run out of
// stack.
inline constexpr std::size_t kMaxDepth = 512;

// Counts the open objects and arrays of a streaming reader against `kMaxDepth`: call `open` from
// start_object and start_array (for skipped values too) and `close` from their ends.
class Nesting {
  public:
    // The parse error for one level too many, or nothing.
    std::optional<std::string> open();
    void close() {
        if (depth_ > 0) --depth_;
    }

  private:
    std::size_t depth_ = 0;
};

// The text of a syntax error the parser hands to a SAX handler's parse_error: the library's tag
// dropped, the position kept, and the input it quotes cut to 80 bytes and made valid UTF-8.
std::string syntax_error(const std::string& last_token, const nlohmann::detail::exception& error);

// Runs `handler` over one JSON document in `text` under the rules no handler can keep by itself:
// the library's lexer takes a NUL byte for the end of the input, so a document followed by a NUL
// would pass; here anything but white space after the document is an error. The parser's own
// failures reach the handler's parse_error. Returns the reason the document was rejected: the
// handler's own when it stopped the parse (an empty text: the handler holds it).
std::expected<void, std::string> sax_parse(std::string_view text,
                                           nlohmann::json_sax<Value>& handler);
// The same over a stream, read to its end.
std::expected<void, std::string> sax_parse(std::istream& in, nlohmann::json_sax<Value>& handler);

// A number as the parser reported it, before any conversion to a field's width.
struct RawNumber {
    enum class Kind { Negative, NonNegative, NotWhole };
    Kind kind = Kind::NonNegative;
    std::int64_t negative = 0;
    std::uint64_t non_negative = 0;
    // The number as written, for NotWhole (a fraction part or an exponent, even 1.0 or 1e2).
    std::string text;

    // The number of each kind; a signed zero ("-0") counts as NonNegative.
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

// Parses `text` as one JSON document. Fails on a syntax error (with the position), on nesting
// deeper than `kMaxDepth` and on anything but white space after the document. A key given twice
// in one object is kept twice, in the order written: whether that is an error is for the object's
// reader to say (see `Value`).
std::expected<Value, std::string> parse(std::string_view text);

// The value of `key` in the record object `object`: nullptr when absent, "duplicate field `key`"
// when given more than once. For reading one member without a field table.
// Requires: object.is_object().
std::expected<const Value*, std::string> record_member(const Value& object, std::string_view key);

// The first key of the object `object` that occurs in it again, if any. For a record object, where
// any repeat is an error. Requires: object.is_object().
std::optional<std::string> repeated_key(const Value& object);

// Appends `key` to `object` without looking for an earlier occurrence (constant time, where
// `operator[]` searches). The caller keeps keys unique unless it means to keep a repeat.
// Requires: object.is_object().
void append_member(Value& object, std::string key, Value value);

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
