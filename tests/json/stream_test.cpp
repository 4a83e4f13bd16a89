/*
 * Checks the streaming writers against the strict module's dump. append_string must append the
 * same quoted, escaped text that dump gives for the repaired string. float_text must give the
 * fewest digits that read back as the same float, in dump's layout: a trailing .0 for whole values
 * and a signed two-digit exponent. A sweep over floats confirms that each text parses as a JSON
 * float and reads back through both the parser and std::from_chars.
 */
#include "json/stream.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json/strict.hpp"

namespace brindle::json {
namespace {

TEST(AppendString, WritesWhatDumpWrites) {
    const std::vector<std::string> texts = {
        "",
        "/home/user/work",
        "quote\"and\\slash",
        "tab\tnew\nline\x01",
        "caf\xC3\xA9 \xE2\x82\xAC",
        "bad\xff",
        "\x7f",
    };
    for (const std::string& text : texts) {
        // The leading bracket shows that append_string adds to the string it is given rather than
        // replacing it.
        std::string out = "[";
        append_string(out, text);
        // writable_text turns invalid UTF-8, such as the lone 0xFF, into replacement characters
        // before dump, so both sides must agree on that repair.
        EXPECT_EQ(out, "[" + dump(Value(writable_text(text)))) << text;
    }
}

TEST(FloatText, FewestDigitsInTheLayoutOfDump) {
    struct Case {
        float value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {50.0f, "50.0"},
        {100.0f, "100.0"},
        {0.1f, "0.1"},
        {12.5f, "12.5"},
        {-2.5f, "-2.5"},
        {12.345678f, "12.345678"},
        {0.0001f, "0.0001"},
        {1e-5f, "1e-05"},
        {1.5e-7f, "1.5e-07"},
        {1e15f, "1e+15"},
        {1e20f, "1e+20"},
        {3.4028235e38f, "3.4028235e+38"},
        // Digits that the double nearest the float would not give back through `dump`.
        {0.00010002192f, "0.00010002192"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

TEST(FloatText, ReadsBackAsTheSameFloatAndAsAJsonNumber) {
    // Every thousandth float from 1e-6 to 1e6: the range of percentages and then some.
    std::uint32_t bits = std::bit_cast<std::uint32_t>(1e-6f);
    const std::uint32_t last = std::bit_cast<std::uint32_t>(1e6f);
    // Positive floats order like their bit patterns, so stepping the bits walks upward through the
    // floats, visiting about one in a thousand.
    for (; bits <= last; bits += 1009) {
        const float value = std::bit_cast<float>(bits);
        const std::string text = float_text(value);
        auto parsed = parse(text);
        ASSERT_TRUE(parsed && parsed->is_number_float()) << text;
        // The text must also land on the same float after passing through the parser's double.
        EXPECT_EQ(static_cast<float>(parsed->get<double>()), value) << text;
        float back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, value) << text;
    }
}

}  // namespace
}  // namespace brindle::json
