#include "json/strict.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace brindle::json {
namespace {

TEST(JsonParse, RejectsAKeyGivenTwiceInOneObjectAtAnyDepth) {
    struct Case {
        std::string text;
        std::string error;  // empty: parses
    };
    const Case cases[] = {
        {R"({"a":1,"a":1})", "duplicate field `a`"},
        {R"({"x":{"b":null,"c":2,"b":true}})", "duplicate field `b`"},
        {R"([{"k":1},{"k":2,"k":3}])", "duplicate field `k`"},
        {R"({"skipped":{"deep":[{"z":0,"z":0}]}})", "duplicate field `z`"},
        // The same key in sibling or nested objects is not a duplicate.
        {R"({"k":{"k":1},"j":[{"k":1},{"k":2}]})", ""},
        {R"({"a":1,"A":2})", ""},
    };
    for (const auto& c : cases) {
        auto value = parse(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(value.has_value()) << c.text << ": " << value.error();
        } else {
            ASSERT_FALSE(value.has_value()) << c.text;
            EXPECT_EQ(value.error(), c.error) << c.text;
        }
    }
}

TEST(JsonParse, KeepsKeyOrderAndReportsSyntaxErrorsWithPosition) {
    auto value = parse(R"({"z":1,"a":[true,null,"\u00e9"],"m":{"q":-5}})");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(dump(*value), R"({"z":1,"a":[true,null,"é"],"m":{"q":-5}})");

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
    auto show = [](const auto& result) {
        return result ? std::to_string(*result) : result.error();
    };
    for (const auto& c : cases) {
        auto value = parse(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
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
    EXPECT_EQ(dump(value, Layout::Pretty),
              "{\n  \"name\": \"caf\xC3\xA9 \xE2\x9C\x93\",\n  \"list\": [],\n  \"nested\": {\n"
              "    \"n\": 1\n  }\n}");

    // A text that slipped in unrepaired still writes.
    Value stray = Value(
        "a\xFF"
        "b");
    EXPECT_EQ(dump(stray),
              "\"a\xEF\xBF\xBD"
              "b\"");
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
        EXPECT_EQ(invalid_type(*value, "x"), c.message);
    }
}

// A streaming handler keeps the shared rules through KeyTracker and whole_number.
TEST(KeyTracker, ServesAStreamingHandler) {
    struct Handler : nlohmann::json_sax<Value> {
        KeyTracker keys;
        std::string error;
        std::uint64_t sum = 0;
        bool fail(std::string text) {
            error = std::move(text);
            return false;
        }
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(std::int64_t v) override {
            auto n = whole_number<std::uint32_t>(RawNumber::of_negative(v));
            return n ? (sum += *n, true) : fail(n.error());
        }
        bool number_unsigned(std::uint64_t v) override {
            auto n = whole_number<std::uint32_t>(RawNumber::of_non_negative(v));
            return n ? (sum += *n, true) : fail(n.error());
        }
        bool number_float(double, const std::string& s) override {
            return fail(whole_number<std::uint32_t>(RawNumber::of_not_whole(s)).error());
        }
        bool string(std::string&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override {
            keys.open_object();
            return true;
        }
        bool key(std::string& k) override {
            auto duplicate = keys.add_key(k);
            return duplicate ? fail(*duplicate) : true;
        }
        bool end_object() override {
            keys.close_object();
            return true;
        }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&,
                         const nlohmann::detail::exception&) override {
            return fail("syntax");
        }
    };
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {R"({"a":[{"b":1},{"b":2}],"c":{"b":3}})", ""},
        {R"({"a":{"b":1,"b":2}})", "duplicate field `b`"},
        {R"({"a":1e2})", "invalid type: floating point `1e2`, expected an unsigned 32-bit integer"},
        {R"({"a":4294967296})",
         "invalid value: integer `4294967296`, expected an unsigned 32-bit integer"},
    };
    for (const auto& c : cases) {
        Handler handler;
        const bool ok = Value::sax_parse(c.text, &handler);
        EXPECT_EQ(ok, c.error.empty()) << c.text;
        EXPECT_EQ(handler.error, c.error) << c.text;
    }
}

}  // namespace
}  // namespace brindle::json
