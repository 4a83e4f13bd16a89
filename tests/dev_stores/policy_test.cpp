/*
 * Checks how judge_age turns an optional modification time and the current time into a verdict and
 * a whole day count, and how reason_for words each verdict. Each case gives an age, and the
 * modification time is derived from it.
 */
#include "dev_stores/policy.hpp"

#include <gtest/gtest.h>

namespace brindle::dev_stores::policy {
namespace {

using models::Verdict;

TEST(JudgeAge, ThresholdsAreStrictWholeSeconds) {
    constexpr std::int64_t kNow = 1'800'000'000;
    constexpr std::int64_t kDay = 86'400;
    struct Case {
        std::optional<std::int64_t> age;  // none: no modification time
        AgeJudgement expected;
    };
    // Ages under 30 days are kept, 30 to 89 days go to review and 90 or more are removed. Days
    // round down, so 400 days plus 5 seconds reports 400. A missing time counts as 90 days and a
    // future time as 0.
    const Case cases[] = {
        {std::nullopt, {Verdict::Remove, 90}},
        {30 * kDay - 1, {Verdict::Keep, 29}},
        {30 * kDay, {Verdict::Review, 30}},
        {90 * kDay - 1, {Verdict::Review, 89}},
        {90 * kDay, {Verdict::Remove, 90}},
        {400 * kDay + 5, {Verdict::Remove, 400}},
        {0, {Verdict::Keep, 0}},
        {-5 * kDay, {Verdict::Keep, 0}},
    };
    for (const Case& c : cases) {
        std::optional<std::int64_t> modified;
        if (c.age) modified = kNow - *c.age;
        EXPECT_EQ(judge_age(modified, kNow), c.expected) << (c.age ? *c.age : -1);
    }
}

TEST(ReasonFor, NamesTheDays) {
    EXPECT_EQ(reason_for(Verdict::Remove, 90), "Unused for 90 days");
    EXPECT_EQ(reason_for(Verdict::Review, 31), "Last touched 31 days ago");
    // Review prints any day count, even a negative one, while Keep ignores the count.
    EXPECT_EQ(reason_for(Verdict::Review, -3), "Last touched -3 days ago");
    EXPECT_EQ(reason_for(Verdict::Keep, 400), "Recently used");
}

}  // namespace
}  // namespace brindle::dev_stores::policy
