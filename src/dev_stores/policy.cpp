/*
 * Turns an entry's modification time into an age verdict with its count of days, and words that
 * verdict as the reason shown beside the entry.
 */
#include "dev_stores/policy.hpp"

namespace brindle::dev_stores::policy {

AgeJudgement judge_age(std::optional<std::int64_t> modified, std::int64_t now) {
    if (!modified) return {models::Verdict::Remove, 90};
    const std::int64_t age = now - *modified;
    // Whole days, truncated: an age of 2,591,999 seconds gives 29 days and, being under the 30-day
    // mark, stays Keep.
    const std::int64_t days = age > 0 ? age / 86'400 : 0;
    if (age >= kRemoveAfterSeconds) return {models::Verdict::Remove, days};
    if (age >= kReviewAfterSeconds) return {models::Verdict::Review, days};
    return {models::Verdict::Keep, days};
}

std::string reason_for(models::Verdict verdict, std::int64_t days) {
    switch (verdict) {
        case models::Verdict::Remove:
            return "Unused for " + std::to_string(days) + " days";
        case models::Verdict::Review:
            return "Last touched " + std::to_string(days) + " days ago";
        case models::Verdict::Keep:
            // Keep leaves the switch for the shared text below.
            break;
    }
    return "Recently used";
}

}  // namespace brindle::dev_stores::policy
