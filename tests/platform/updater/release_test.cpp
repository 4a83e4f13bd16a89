/*
 * Tests check_signed_release, which reads a minisign trusted comment as tab-separated fields. It
 * accepts the comment only when one field is "brindle VERSION PLATFORM" matching the expected
 * release, and each other field is one minisign writes, such as timestamp:, file: or hashed. Each
 * case is checked against version 0.1.6 on linux-x86_64, and the whole error text is compared
 * after a fixed prefix.
 */
#include "platform/updater/release.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindle::platform::updater {
namespace {

struct CommentCase {
    std::string comment;
    std::string expected_error;  // after "the signature's trusted comment "; empty: it is 0.1.6's
};

TEST(SignedRelease, TheTrustedCommentNamesOneReleaseOfThisProgramForThisPlatform) {
    // Field order does not matter, and the version must match exactly, so "+rebuilt" is refused.
    // Both a wrong version and a wrong platform are named, joined by "; ". A doubled space makes
    // the field unrecognised rather than a wrong release. Byte \x01 is echoed as it is, while the
    // invalid byte \xff appears as U+FFFD, the bytes EF BF BD.
    const std::vector<CommentCase> cases = {
        {"brindle 0.1.6 linux-x86_64", ""},
        {"timestamp:1714642200\tfile:brindle\tbrindle 0.1.6 linux-x86_64", ""},
        {"brindle 0.1.6 linux-x86_64\ttimestamp:1714642200\tfile:brindle\thashed", ""},
        {"brindle 0.1.4 linux-x86_64", R"(names version "0.1.4", not "0.1.6")"},
        {"brindle 0.1.6+rebuilt linux-x86_64", R"(names version "0.1.6+rebuilt", not "0.1.6")"},
        {"brindle 0.1.4 linux-aarch64",
         R"(names version "0.1.4", not "0.1.6"; platform "linux-aarch64", not "linux-x86_64")"},
        {"Brindle 0.1.6 linux-x86_64", R"(names program "Brindle", not "brindle")"},
        {"timestamp:1\tfile:brindle.debug\tbrindle 0.1.6 linux-x86_64",
         R"(names file "brindle.debug", not "brindle")"},
        {"timestamp:1714642200\tfile:brindle\thashed",
         R"(names no release ("brindle VERSION PLATFORM"))"},
        {"", R"(holds "", which is neither the release nor a field minisign writes)"},
        {"brindle 0.1.6 linux-x86_64\tbrindle 0.1.4 linux-x86_64",
         R"(holds a second "brindle 0.1.4 linux-x86_64")"},
        {"file:brindle\tbrindle 0.1.6 linux-x86_64\tfile:other", R"(holds a second "file:other")"},
        {"brindle  0.1.6 linux-x86_64",
         R"(holds "brindle  0.1.6 linux-x86_64", which is neither the release nor a field minisign writes)"},
        {"brindle 0.1.6 linux-x86_64 signed",
         R"(holds "brindle 0.1.6 linux-x86_64 signed", which is neither the release nor a field minisign writes)"},
        {"timestamp:soon\tbrindle 0.1.6 linux-x86_64",
         R"(holds "timestamp:soon", which is neither the release nor a field minisign writes)"},
        {"brindle 0.1.6 linux-x86_64\tnote:\x01\xff",
         R"(holds "note:\x01)"
         "\xef\xbf\xbd"
         R"(", which is neither the release nor a field minisign writes)"},
    };
    for (const CommentCase& c : cases) {
        SCOPED_TRACE(c.comment);
        auto checked = check_signed_release(c.comment, "0.1.6", "linux-x86_64");
        if (c.expected_error.empty()) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            // Exact equality, so a differing word anywhere in the reason fails the case.
            EXPECT_EQ(checked.error(), "the signature's trusted comment " + c.expected_error);
        }
    }
}

}  // namespace
}  // namespace brindle::platform::updater
