/*
 * Checks that the version parser accepts only strict semantic versions and that parsed versions
 * order by precedence, with build metadata ignored when comparing.
 */
#include "platform/updater/version.hpp"

#include <gtest/gtest.h>

namespace brindle::platform::updater {
namespace {

TEST(SemanticVersion, ReadsOnlyStrictVersions) {
    for (const char* good : {"0.1.5", "10.20.30", "1.0.0-rc.1", "1.0.0-alpha-1.0+build.7",
                             "1.0.0+20240101", "18446744073709551615.0.0"}) {
        EXPECT_TRUE(parse_version(good)) << good;
    }
    // The refused cases cover a wrong part count, a prefix or surrounding space, leading zeros,
    // empty or malformed identifiers, a non-ASCII byte, and the value just past the last accepted
    // major number.
    for (const char* bad :
         {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3", "1.2.-3",
          "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3-é", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(parse_version(bad)) << bad;
    }
    // A failed parse reports the offending text in quotes.
    EXPECT_EQ(parse_version("1.x.3").error(), "invalid version \"1.x.3\"");
}

TEST(SemanticVersion, OrdersByPrecedence) {
    // Each is older than the next.
    const char* ascending[] = {"0.1.4",      "0.1.5-alpha",  "0.1.5-alpha.1", "0.1.5-alpha.beta",
                               "0.1.5-beta", "0.1.5-beta.2", "0.1.5-beta.11", "0.1.5-rc.1",
                               "0.1.5",      "0.1.10",       "0.2.0",         "1.0.0",
                               "2.0.0"};
    // Only neighbours are compared; the i + 1 bound stops before the last element.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(*parse_version(ascending[i]), *parse_version(ascending[i + 1]))
            << ascending[i] << " < " << ascending[i + 1];
    }
    // Build metadata carries no weight.
    EXPECT_EQ(*parse_version("0.1.5+a"), *parse_version("0.1.5+b"));
}

}  // namespace
}  // namespace brindle::platform::updater
