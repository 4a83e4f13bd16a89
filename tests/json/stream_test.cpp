#include "json/stream.hpp"

#include <gtest/gtest.h>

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
        std::string out = "[";
        append_string(out, text);
        EXPECT_EQ(out, "[" + dump(Value(writable_text(text)))) << text;
    }
}

}  // namespace
}  // namespace brindle::json
