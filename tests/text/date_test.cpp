#include "text/date.hpp"

#include <gtest/gtest.h>

namespace brindle::text {
namespace {

constexpr std::int64_t k20230502_0930 = 1683019800;  // 2023-05-02T09:30:00Z

TEST(DateText, PatternTakesTheWholeText) {
    const char* pattern = "%Y-%m-%d %H:%M:%S %z";
    struct Case {
        const char* text;
        std::optional<std::int64_t> unix;
    };
    const Case cases[] = {
        {"2023-05-02 09:30:00 +0000", k20230502_0930},
        {"2023-05-02 09:30:00 +0200", k20230502_0930 - 7200},
        {"2023-05-02 09:30:00 -0130", k20230502_0930 + 5400},
        {"2023-05-02 09:30:00 +0000 trailing", std::nullopt},
        {"2023-05-02 09:30:00", std::nullopt},
        {"2023-02-30 09:30:00 +0000", std::nullopt},
        {"2023-05-02 24:30:00 +0000", std::nullopt},
        {"999999999999-05-02 09:30:00 +0000", std::nullopt},
        {"yesterday", std::nullopt},
        // Offsets the date library would negate unread.
        {"2024-05-01 10:20:3-0", std::nullopt},
        {"2023-05-02 09:30:00 -0", std::nullopt},
        {"2023-05-02 09:30:00 +", std::nullopt},
        {"2023-05-02 09:30:00 -013", std::nullopt},
        // Offsets beyond 23:59 name no place on Earth.
        {"2023-05-02 09:30:00 +2359", k20230502_0930 - 86340},
        {"2023-05-02 09:30:00 -2359", k20230502_0930 + 86340},
        {"2023-05-02 09:30:00 +2500", std::nullopt},
        {"2023-05-02 09:30:00 -2400", std::nullopt},
        {"2023-05-02 09:30:00 +0060", std::nullopt},
        {"2023-05-02 09:30:00 +9999", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unix_seconds_from_pattern(c.text, pattern), c.unix) << c.text;
}

TEST(DateText, Rfc3339) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> unix;
    };
    const Case cases[] = {
        {"2023-05-02T09:30:00Z", k20230502_0930},
        {"2023-05-02t09:30:00z", k20230502_0930},
        {"2023-05-02T09:30:00.75Z", k20230502_0930},
        {"2023-05-02T09:30:00.123456789123+00:00", k20230502_0930},
        {"2023-05-02T11:30:00+02:00", k20230502_0930},
        {"2023-05-02T08:00:00-01:30", k20230502_0930},
        {"1969-12-31T23:59:59.5Z", -1},  // rounded toward the past
        // Past what nanoseconds since 1970 hold in 64 bits.
        {"2824-02-01T10:20:30Z", 26952344430},
        {"2824-02-01T10:20:30.999999999Z", 26952344430},
        {"2023-05-02 09:30:00Z", std::nullopt},
        {"2023-5-02T09:30:00Z", std::nullopt},
        {"2023-05-02T09:30Z", std::nullopt},
        {"2023-05-02T09:30:00", std::nullopt},
        {"2023-05-02T09:30:00.Z", std::nullopt},
        {"2023-05-02T09:30:00+0200", std::nullopt},
        {"2023-05-02T09:30:00Z ", std::nullopt},
        {"2023-13-02T09:30:00Z", std::nullopt},
        {"2023-05-02T09:30:00+23:59", k20230502_0930 - 86340},
        {"2023-05-02T09:30:00-23:59", k20230502_0930 + 86340},
        {"2023-05-02T09:30:00+25:00", std::nullopt},
        {"2023-05-02T09:30:00-24:00", std::nullopt},
        {"2023-05-02T09:30:00+00:60", std::nullopt},
        // A leap second may give no date.
        {"2016-12-31T23:59:60Z", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(unix_seconds_from_rfc3339(c.text), c.unix) << c.text;
}

}  // namespace
}  // namespace brindle::text
