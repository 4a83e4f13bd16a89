#include "text/lossy.hpp"

#include <gtest/gtest.h>

namespace brindle::text {
namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string rep(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += kFffd;
    return out;
}

TEST(LossyUtf8, ReplacesEachMaximalSubpart) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain /a/b", "plain /a/b"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\xE2\x82"
         "A",
         rep(1) + "A"},                // truncated three-byte sequence
        {"\xFF\xFE", rep(2)},          // bytes that never start a sequence
        {"\xED\xA0\x80", rep(3)},      // encoded surrogate
        {"\xC0\xAF", rep(2)},          // overlong "/"
        {"\xF4\x90\x80\x80", rep(4)},  // above U+10FFFF
        {"\xF0\x9F\x98", rep(1)},      // truncated at the end
        {"a\x80"
         "b",
         "a" + rep(1) + "b"},                                    // lone continuation byte
        {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", rep(4) + "A"},  // the standard's example
        {std::string("nul\0in", 6), std::string("nul\0in", 6)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lossy_utf8(c.input), c.expected) << c.input;
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
    }
}

// ASCII runs are skipped a word at a time: a sequence is judged wherever it falls in the run,
// across a word's edge too, and at the very end.
TEST(LossyUtf8, JudgesSequencesAtEveryOffsetOfALongRun) {
    for (std::size_t at = 0; at <= 20; ++at) {
        const std::string head(at, 'a');
        const std::string tail(20 - at, 'z');
        const std::string valid = head + "\xF0\x9F\x98\x80" + tail;
        const std::string cut = head + "\xF0\x9F\x98" + tail;
        const std::string lone = head + "\x80" + tail;
        EXPECT_TRUE(is_valid_utf8(valid)) << at;
        EXPECT_FALSE(is_valid_utf8(cut)) << at;
        EXPECT_FALSE(is_valid_utf8(lone)) << at;
        EXPECT_EQ(lossy_utf8(cut), head + rep(1) + tail) << at;
        EXPECT_FALSE(is_valid_utf8(head + tail + "\xC3")) << at;
    }
}

}  // namespace
}  // namespace brindle::text
