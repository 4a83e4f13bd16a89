#include "text/lower.hpp"

#include <gtest/gtest.h>

namespace brindle::text {
namespace {

TEST(LowerCase, UsesFullUnicodeMappingsWithoutLocale) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {".Docker", ".docker"},
        {"ÜBERTOOL", "übertool"},
        {"ΟΔΟΣ", "οδος"},                // a final sigma becomes the final form
        {"İstanbul", "i\u0307stanbul"},  // one character becomes two
        {"ẞ", "ß"},
        {"already lower 123", "already lower 123"},
        {"", ""},
        {"A\xff", "a\xEF\xBF\xBD"},  // invalid UTF-8 is replaced first
    };
    for (const Case& c : cases) EXPECT_EQ(lower_case(c.in), c.out) << c.in;
}

TEST(EqualIgnoringAsciiCase, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(equal_ignoring_ascii_case("GOOGLE", "google"));
    EXPECT_TRUE(equal_ignoring_ascii_case("(NULL)", "(null)"));
    EXPECT_FALSE(equal_ignoring_ascii_case("ÜBER", "über"));
    EXPECT_FALSE(equal_ignoring_ascii_case("google", "googl"));
}

}  // namespace
}  // namespace brindle::text
