/*
 * Tests the strict JSON layer over nlohmann::json. parse keeps repeated keys in order and limits
 * nesting to kMaxDepth. It treats a NUL or anything but white space after the document as an
 * error, and each error quotes a short, valid UTF-8 piece of the input. Readers then apply the
 * rules themselves: repeated_key and record_member find repeats, whole_number checks an integer's
 * width and sign before converting, invalid_type names the unexpected kind, and dump writes raw
 * UTF-8 without throwing. The last test drives sax_parse with a handler built on KeyTracker,
 * Nesting and whole_number, so a streaming reader keeps the same rules and messages.
 */
#include "json/strict.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "text/lossy.hpp"

namespace brindle::json {
namespace {

// Whether a repeated key is an error is for each object's reader to say (a record rejects it, a
// map keeps the last value), so the parser keeps every occurrence, at every depth, in order.
TEST(JsonParse, KeepsEveryOccurrenceOfARepeatedKey) {
    // The last text shows that keys differing only in case are distinct and that a repeat need not
    // be adjacent.
    for (std::string text :
         {R"({"a":1,"a":2})", R"({"x":{"b":null,"c":2,"b":true}})",
          R"([{"k":1},{"k":2,"k":[{"z":0,"z":{}}]}])", R"({"a":1,"A":2,"a":3})"}) {
        auto value = parse(text);
        ASSERT_TRUE(value.has_value()) << text << ": " << value.error();
        // Writing back the very same text shows that no occurrence was dropped or merged and that
        // the order was kept.
        EXPECT_EQ(dump(*value), text);
    }
    // Content after the document is still an error, a repeated key or not.
    auto trailing = parse(R"({"a":1,"a":2} {})");
    ASSERT_FALSE(trailing.has_value());
    EXPECT_TRUE(trailing.error().starts_with("parse error at line ")) << trailing.error();
}

// Repeats open levels times, then adds inner, then repeats close levels times; nested(2, "[", "]")
// gives "[[1]]", and an empty close leaves the text unclosed.
std::string nested(std::size_t levels, std::string_view open, std::string_view close,
                   std::string_view inner = "1") {
    std::string text;
    // Reserving the final size up front keeps million-level texts from reallocating as they grow.
    text.reserve(levels * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
}

// Hostile nesting fails as a parse error long before any recursion could exhaust the stack.
TEST(JsonParse, RejectsNestingDeeperThanTheLimit) {
    // The expected message spells out 512, so it must match kMaxDepth's value.
    const std::string deep = "parse error: nesting deeper than 512 levels";
    struct Case {
        std::string text;
        std::string error;  // empty: parses
    };
    // Exactly kMaxDepth levels parse and one more fails, for arrays and objects alike; a million
    // levels, whether mixed or never closed, fail with the depth message rather than a syntax
    // error.
    const Case cases[] = {
        {nested(kMaxDepth, "[", "]"), ""},
        {nested(kMaxDepth, "{\"a\":", "}"), ""},
        {nested(kMaxDepth + 1, "[", "]"), deep},
        {nested(kMaxDepth + 1, "{\"a\":", "}"), deep},
        {nested(1'000'000, "[", "]"), deep},
        {nested(1'000'000, "{\"a\":[", "]}"), deep},
        // Deep and then another key: what used to copy every earlier member on each growth.
        {"{\"a\":" + nested(1'000'000, "{\"b\":", "}") + ",\"c\":1}", deep},
        {nested(1'000'000, "[", ""), deep},  // never closed
    };
    for (const Case& c : cases) {
        auto value = parse(c.text);
        // Only the first 40 characters are printed, since these texts run to millions of bytes.
        EXPECT_EQ(value ? "" : value.error(), c.error) << c.text.substr(0, 40);
    }
    // Within the limit a value nests, copies and writes back as it came.
    const std::string text = "{\"a\":" + nested(kMaxDepth - 2, "[", "]") + ",\"b\":{}}";
    auto value = parse(text);
    ASSERT_TRUE(value) << value.error();
    const Value copy = *value;
    EXPECT_EQ(dump(copy), text);
}

// The library's lexer takes a NUL for the end of the input; here it is content like any other.
TEST(JsonParse, RejectsAnythingButWhiteSpaceAfterTheDocumentNulIncluded) {
    using namespace std::string_literals;
    // Each text has a NUL or a second value where only white space may follow, or a NUL inside a
    // value; all must fail, a lone NUL included.
    for (const std::string& text : {"{}\0garbage"s, "{} \0"s, "[1]\n\0\n"s, "\0"s, "{\"a\":\0}"s,
                                    "{\"a\":\"\0\"}"s, "1 2"s, "{}}"s}) {
        auto value = parse(text);
        ASSERT_FALSE(value.has_value()) << text;
        EXPECT_TRUE(value.error().starts_with("parse error at line ")) << value.error();
    }
    // Column 3 is the NUL just after "{}", the first byte that is not white space.
    EXPECT_EQ(parse("{}\0garbage"s).error(),
              "parse error at line 1, column 3: syntax error while parsing value - unexpected NUL "
              "byte; expected end of input");
    // Leading and trailing spaces, tabs and line breaks on their own are accepted.
    EXPECT_TRUE(parse(" {} \n\t\r ").has_value());
}

// An error quotes at most 80 bytes of the input, as valid UTF-8, however long the bad token.
TEST(JsonParse, ErrorTextsQuoteAShortValidPieceOfTheInput) {
    // An unterminated million-byte string, a run of invalid UTF-8 bytes and a
    // hundred-thousand-digit number each make a very long bad token.
    const std::string huge = "{\"a\":\"" + std::string(1'000'000, 'x');
    const std::string invalid = "[\"" + std::string(100, '\xff') + "\"]";
    const std::string number = "[" + std::string(100'000, '1') + "]";
    for (const std::string& text : {huge, invalid, number}) {
        auto value = parse(text);
        ASSERT_FALSE(value.has_value());
        // The 300-byte bound leaves room for the message text around a quoted piece of at most 80
        // bytes.
        EXPECT_LT(value.error().size(), 300u) << value.error();
        EXPECT_TRUE(text::is_valid_utf8(value.error())) << value.error();
        EXPECT_TRUE(value.error().starts_with("parse error")) << value.error();
    }
    // The prefix {"a":" takes 6 bytes and is followed by a million x's, so the input ends at
    // column 1000007; the quote is the opening quote plus 79 x's, 80 bytes in all, then an
    // ellipsis.
    EXPECT_EQ(parse(huge).error(),
              "parse error at line 1, column 1000007: syntax error while parsing value - invalid "
              "string: missing closing quote; last read: '\"" +
                  std::string(79, 'x') + "...'");
}

TEST(RepeatedKey, FindsTheFirstRepeatInSmallAndLargeObjects) {
    // A key repeated inside a nested object is not reported; only the top-level object's own keys
    // are compared.
    EXPECT_EQ(repeated_key(parse(R"({"a":1,"b":{"c":1,"c":2},"d":3})").value()), std::nullopt);
    // Both a and b repeat, but b is reported because its second occurrence comes earlier in the
    // text.
    EXPECT_EQ(repeated_key(parse(R"({"a":1,"b":2,"b":3,"a":4})").value()), "b");
    std::string large = "{";
    // A thousand distinct keys, followed by either a new key or a repeat of k500 from the middle.
    for (int i = 0; i < 1000; ++i) large += "\"k" + std::to_string(i) + "\":0,";
    EXPECT_EQ(repeated_key(parse(large + "\"z\":1}").value()), std::nullopt);
    EXPECT_EQ(repeated_key(parse(large + "\"k500\":1}").value()), "k500");
}

TEST(RecordMember, FindsOneMemberAndRejectsARepeat) {
    auto object = parse(R"({"scan":{"x":1},"other":[],"other":null})");
    ASSERT_TRUE(object.has_value());
    // The result holds a pointer to the member's value, or null when the key is absent, and holds
    // an error only when the key repeats.
    auto scan = record_member(*object, "scan");
    ASSERT_TRUE(scan.has_value());
    ASSERT_NE(*scan, nullptr);
    EXPECT_EQ(dump(**scan), R"({"x":1})");
    EXPECT_EQ(record_member(*object, "absent").value(), nullptr);
    // Looking up scan succeeded even though other repeats, so only a repeat of the requested key
    // is an error.
    EXPECT_EQ(record_member(*object, "other").error(), "duplicate field `other`");
}

TEST(JsonParse, KeepsKeyOrderAndReportsSyntaxErrorsWithPosition) {
    auto value = parse(R"({"z":1,"a":[true,null,"\u00e9"],"m":{"q":-5}})");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(dump(*value), R"({"z":1,"a":[true,null,"é"],"m":{"q":-5}})");

    // Trailing text, an unfinished object, empty input, a trailing comma and a comment are each
    // syntax errors.
    for (std::string text : {"{\"a\":1} x", "{\"a\":", "", "{\"a\":1,}", "// c\n{}"}) {
        auto bad = parse(text);
        ASSERT_FALSE(bad.has_value()) << text;
        EXPECT_TRUE(bad.error().starts_with("parse error at line ")) << bad.error();
    }
}

TEST(WholeNumber, ChecksTheWidthBeforeConverting) {
    const auto u64_max = std::numeric_limits<std::uint64_t>::max();
    const auto i64_min = std::numeric_limits<std::int64_t>::min();
    // Every case goes through the parser so that its number kind is the parser's own.
    struct Case {
        std::string text;
        std::string u32;  // result as a 32-bit unsigned field: value or error text
        std::string u64;
        std::string i64;
        std::string i32;
    };
    const std::string not_u32 = ", expected an unsigned 32-bit integer";
    const std::string not_u64 = ", expected an unsigned 64-bit integer";
    const std::string not_i64 = ", expected a signed 64-bit integer";
    const std::string not_i32 = ", expected a signed 32-bit integer";
    // -0 counts as the whole number 0 at every width; 1.0 and 1e2 are floats and fail by type, not
    // by value, and 1e2 is shown as 100.0.
    const Case cases[] = {
        {"0", "0", "0", "0", "0"},
        {"-0", "0", "0", "0", "0"},
        {"4294967295", "4294967295", "4294967295", "4294967295",
         "invalid value: integer `4294967295`" + not_i32},
        {"4294967296", "invalid value: integer `4294967296`" + not_u32, "4294967296", "4294967296",
         "invalid value: integer `4294967296`" + not_i32},
        {"-1", "invalid value: integer `-1`" + not_u32, "invalid value: integer `-1`" + not_u64,
         "-1", "-1"},
        {"-2147483649", "invalid value: integer `-2147483649`" + not_u32,
         "invalid value: integer `-2147483649`" + not_u64, "-2147483649",
         "invalid value: integer `-2147483649`" + not_i32},
        {std::to_string(u64_max), "invalid value: integer `18446744073709551615`" + not_u32,
         "18446744073709551615", "invalid value: integer `18446744073709551615`" + not_i64,
         "invalid value: integer `18446744073709551615`" + not_i32},
        {std::to_string(i64_min), "invalid value: integer `-9223372036854775808`" + not_u32,
         "invalid value: integer `-9223372036854775808`" + not_u64, "-9223372036854775808",
         "invalid value: integer `-9223372036854775808`" + not_i32},
        {"1.0", "invalid type: floating point `1.0`" + not_u32,
         "invalid type: floating point `1.0`" + not_u64,
         "invalid type: floating point `1.0`" + not_i64,
         "invalid type: floating point `1.0`" + not_i32},
        {"1e2", "invalid type: floating point `100.0`" + not_u32,
         "invalid type: floating point `100.0`" + not_u64,
         "invalid type: floating point `100.0`" + not_i64,
         "invalid type: floating point `100.0`" + not_i32},
    };
    // Renders a success as its digits and a failure as its message, so a single string column
    // holds either.
    auto show = [](const auto& result) {
        return result ? std::to_string(*result) : result.error();
    };
    for (const auto& c : cases) {
        auto value = parse(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        // raw_number keeps the parser's kind for the number (negative, non-negative or not whole),
        // and whole_number checks that kind against each width.
        const RawNumber number = raw_number(*value);
        EXPECT_EQ(show(whole_number<std::uint32_t>(number)), c.u32) << c.text;
        EXPECT_EQ(show(whole_number<std::uint64_t>(number)), c.u64) << c.text;
        EXPECT_EQ(show(whole_number<std::int64_t>(number)), c.i64) << c.text;
        EXPECT_EQ(show(whole_number<std::int32_t>(number)), c.i32) << c.text;
    }
}

TEST(JsonDump, WritesNonAsciiRawInBothLayoutsAndNeverThrows) {
    Value value = Value::object();
    value["name"] = "caf\xC3\xA9 \xE2\x9C\x93";
    value["list"] = Value::array();
    value["nested"] = {{"n", 1}};
    EXPECT_EQ(dump(value),
              "{\"name\":\"caf\xC3\xA9 \xE2\x9C\x93\",\"list\":[],\"nested\":{\"n\":1}}");
    // Pretty indents by two spaces and puts a space after each colon, while an empty array stays
    // on one line.
    EXPECT_EQ(dump(value, Layout::Pretty),
              "{\n  \"name\": \"caf\xC3\xA9 \xE2\x9C\x93\",\n  \"list\": [],\n  \"nested\": {\n"
              "    \"n\": 1\n  }\n}");

    // A text that slipped in unrepaired still writes.
    Value stray = Value(
        "a\xFF"
        "b");
    // The lone 0xFF byte is written as the replacement character's three bytes EF BF BD, so dump
    // succeeds instead of throwing.
    EXPECT_EQ(dump(stray),
              "\"a\xEF\xBF\xBD"
              "b\"");
    // A truncated three-byte sequence becomes a single replacement character; the literal is split
    // so that A is not read as part of the \x82 escape.
    EXPECT_EQ(writable_text("\xE2\x82"
                            "A"),
              "\xEF\xBF\xBD"
              "A");
}

TEST(JsonDescribe, NamesEveryKindOfUnexpectedValue) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"null", "invalid type: null, expected x"},
        {"true", "invalid type: boolean `true`, expected x"},
        {"7", "invalid type: integer `7`, expected x"},
        {"-7", "invalid type: integer `-7`, expected x"},
        {"1.5", "invalid type: floating point `1.5`, expected x"},
        {R"("a\"b")", R"(invalid type: string "a\"b", expected x)"},
        {"[]", "invalid type: sequence, expected x"},
        {"{}", "invalid type: map, expected x"},
    };
    for (const auto& c : cases) {
        auto value = parse(c.text);
        ASSERT_TRUE(value.has_value());
        // Scalars are described by kind and text and containers by kind alone, followed by the
        // expected name; a string is quoted with its JSON escapes.
        EXPECT_EQ(invalid_type(*value, "x"), c.message);
    }
}

// A streaming handler keeps the shared rules through KeyTracker, Nesting, whole_number and
// sax_parse.
TEST(KeyTracker, ServesAStreamingHandler) {
    // The handler returns false to stop the parse and keeps the reason in its own error field,
    // which is why sax_parse's error is empty in that case.
    struct Handler : nlohmann::json_sax<Value> {
        KeyTracker keys;
        Nesting nesting;
        std::string error;
        std::uint64_t sum = 0;
        bool map_next = false;
        // Stores the message and returns false, so each rule can stop the parse in a single
        // expression.
        bool fail(std::string text) {
            error = std::move(text);
            return false;
        }
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(std::int64_t v) override {
            // Every integer is read as a 32-bit unsigned field, so negatives and values above
            // 4294967295 fail with the shared message.
            auto n = whole_number<std::uint32_t>(RawNumber::of_negative(v));
            return n ? (sum += *n, true) : fail(n.error());
        }
        bool number_unsigned(std::uint64_t v) override {
            auto n = whole_number<std::uint32_t>(RawNumber::of_non_negative(v));
            return n ? (sum += *n, true) : fail(n.error());
        }
        // A float is never whole here; its raw text s is quoted, so 1e2 stays 1e2 in the message
        // instead of becoming 100.0.
        bool number_float(double, const std::string& s) override {
            return fail(whole_number<std::uint32_t>(RawNumber::of_not_whole(s)).error());
        }
        bool string(std::string&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override {
            // The depth check comes first, so no key tracking starts for an object that is
            // rejected.
            if (auto deep = nesting.open()) return fail(*deep);
            // The object after a "map" key is a map: its keys are not tracked.
            keys.open_object(!map_next);
            // Clearing the flag limits it to the object right after the key, so an object nested
            // inside the map tracks its keys again, as the third case shows.
            map_next = false;
            return true;
        }
        bool key(std::string& k) override {
            map_next = k == "map";
            // The key is still added to the enclosing object's tracker, so a repeated "map" key is
            // an error, as the fourth case shows.
            auto duplicate = keys.add_key(k);
            return duplicate ? fail(*duplicate) : true;
        }
        // Closing drops the innermost object's keys so that the enclosing object's set is current
        // again; the fifth case finds x repeated across an intervening object.
        bool end_object() override {
            nesting.close();
            keys.close_object();
            return true;
        }
        bool start_array(std::size_t) override {
            if (auto deep = nesting.open()) return fail(*deep);
            return true;
        }
        bool end_array() override {
            nesting.close();
            return true;
        }
        bool parse_error(std::size_t, const std::string& token,
                         const nlohmann::detail::exception& e) override {
            // Turns a syntax error into the same message text that the non-streaming parser gives.
            return fail(syntax_error(token, e));
        }
    };
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {R"({"a":[{"b":1},{"b":2}],"c":{"b":3}})", ""},
        {R"({"a":{"b":1,"b":2}})", "duplicate field `b`"},
        {R"({"map":{"b":1,"b":2},"c":{"map":{"d":{"e":1,"e":2}}}})", "duplicate field `e`"},
        {R"({"map":{"b":1,"b":2},"map":{}})", "duplicate field `map`"},
        {R"({"x":1,"a":{},"x":1})", "duplicate field `x`"},
        {nested(1'000'000, "{\"a\":[", "]}"), "parse error: nesting deeper than 512 levels"},
        {nested(kMaxDepth, "[", "]"), ""},
        {R"({"a":1e2})", "invalid type: floating point `1e2`, expected an unsigned 32-bit integer"},
        {R"({"a":4294967296})",
         "invalid value: integer `4294967296`, expected an unsigned 32-bit integer"},
    };
    for (const auto& c : cases) {
        // A fresh handler for each case, since its tracker, nesting count and error carry state.
        Handler handler;
        auto done = sax_parse(c.text, handler);
        EXPECT_EQ(done.has_value(), c.error.empty()) << c.text.substr(0, 40);
        if (!done) {
            EXPECT_EQ(done.error(), "") << "the handler holds the reason";
        }
        EXPECT_EQ(handler.error, c.error) << c.text.substr(0, 40);
    }
    // What no handler can see: the document ends at a NUL followed by more bytes.
    using namespace std::string_literals;
    Handler handler;
    // The handler sees a whole object and accepts it, so only sax_parse can report the NUL and the
    // bytes after it, and this error comes back from sax_parse itself.
    auto done = sax_parse("{\"a\":1}\0{"s, handler);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(),
              "parse error at line 1, column 8: syntax error while parsing value - unexpected NUL "
              "byte; expected end of input");
    std::istringstream stream("{\"a\":1}\0"s);
    Handler from_stream;
    auto streamed = sax_parse(stream, from_stream);
    ASSERT_FALSE(streamed.has_value());
    // From a stream the position is a byte offset rather than a line and column; byte 7 is the NUL
    // right after the seven-byte object.
    EXPECT_TRUE(streamed.error().starts_with("parse error at byte 7: ")) << streamed.error();
    std::istringstream whole("{\"a\":1}  \n");
    // Trailing white space after the document is accepted from a stream, just as it is from a
    // string.
    EXPECT_TRUE(sax_parse(whole, from_stream).has_value());
}

}  // namespace
}  // namespace brindle::json
