/*
 * Tests JSON reading and writing of the browser cleaner models. Requests are read from parsed
 * values with from_value, and results and requests are written with to_json.
 */
#include "models/browser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/strict.hpp"
#include "models/json.hpp"

namespace brindle::models {
namespace {

TEST(BrowserCleanerJson, ReadsRequestsFromParsedArguments) {
    struct Case {
        std::string text;
        std::string result;  // kind and profile read, or the error text
    };
    // profileDirectory may be absent or null, and both read as none, shown here as a dash. kind is
    // required and is matched case sensitively against the listed names.
    const Case cases[] = {
        {R"({"kind":"firefox"})", "firefox/-"},
        {R"({"kind":"chrome","profileDirectory":null})", "chrome/-"},
        {R"({"profileDirectory":"Profile 1","kind":"brave"})", "brave/Profile 1"},
        {R"({"profileDirectory":"Default"})", "missing field `kind`"},
        {R"({"kind":"chrome","profileDirectory":1})",
         "invalid type: integer `1`, expected a string"},
        {R"({"kind":"Chrome"})",
         "unknown variant `Chrome`, expected one of `chrome`, `edge`, `brave`, `arc`, "
         "`vivaldi`, `chromium`, `opera`, `firefox`, `safari`"},
    };
    for (const auto& c : cases) {
        // value() relies on the text parsing, and every case here is valid JSON.
        auto request = from_value<BrowserCleanerRequest>(json::parse(c.text).value());
        const std::string got = request ? std::string(name(request->kind)) + "/" +
                                              request->profile_directory.value_or("-")
                                        : request.error();
        EXPECT_EQ(got, c.result) << c.text;
    }
}

TEST(BrowserCleanerJson, WritesResultsWithMessageNullAfterAPlainLaunch) {
    // A message holding none is written as null, not left out. A request writes kind first, then
    // profileDirectory.
    EXPECT_EQ(to_json(BrowserCleanerResult{true, std::nullopt}),
              R"({"opened":true,"message":null})");
    EXPECT_EQ(to_json(BrowserCleanerResult{false, "Safari is not installed."}),
              R"({"opened":false,"message":"Safari is not installed."})");
    EXPECT_EQ(to_json(BrowserCleanerRequest{BrowserKind::Edge, std::nullopt}),
              R"({"kind":"edge","profileDirectory":null})");
}

}  // namespace
}  // namespace brindle::models
