#include "text/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brindle::text {
namespace {

TEST(Base64, RoundTripsEveryPaddingLength) {
    for (const std::string& bytes : {std::string(), std::string("A"), std::string("AB"),
                                     std::string("ABC"), std::string("\0\xff\x10\n", 4)}) {
        const std::string encoded = base64_encode(bytes);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(base64_decode(encoded), bytes) << encoded;
    }
    EXPECT_EQ(base64_encode("AB"), "QUI=");
}

TEST(Base64, RejectsWhatIsNotPaddedStandardBase64) {
    for (const std::string_view text : std::initializer_list<std::string_view>{
             "QUI", "QU=I", "Q===", "====", "QUI=QUI=", " QUI=", "QUI=\n", "QU-_",
             std::string_view("QU\0=", 4)}) {
        auto decoded = base64_decode(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error(), "invalid Base64");
    }
}

}  // namespace
}  // namespace brindle::text
