#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/enums.hpp"

namespace brindle::dev_stores::policy {

// Seconds of age from which an entry counts as unused (90 days) or worth a look (30 days).
inline constexpr std::int64_t kRemoveAfterSeconds = 90 * 86'400;
inline constexpr std::int64_t kReviewAfterSeconds = 30 * 86'400;

// An entry's age verdict and the days its reason names.
struct AgeJudgement {
    models::Verdict verdict = models::Verdict::Remove;
    std::int64_t days = 0;

    bool operator==(const AgeJudgement&) const = default;
};

// The age rule: no modification time gives Remove with 90 days; otherwise the age is
// `now - modified` (whole Unix seconds), Remove from 90 days, Review from 30 days, Keep below
// that and for a time in the future; the days are the age in whole days, never negative.
AgeJudgement judge_age(std::optional<std::int64_t> modified, std::int64_t now);

// The reason text: "Unused for N days" (Remove), "Last touched N days ago" (Review),
// "Recently used" (Keep); N as a plain decimal number.
std::string reason_for(models::Verdict verdict, std::int64_t days);

}  // namespace brindle::dev_stores::policy
