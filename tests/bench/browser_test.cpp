/*
 * Runs the bench tool's browser-profiles and open-cleaner commands as child processes, with a
 * temporary home or fake executables found through PATH. The listing is compared with what the
 * library itself returns for the same home, and the fake browser's recorded arguments show how a
 * cleaner is opened. Bad arguments must give status 1, nothing on standard output and a message on
 * standard error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "models/json.hpp"
#include "scanner/browser.hpp"
#include "support/fake_tools.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(BenchBrowser, BrowserProfilesPrintsTheListing) {
    TempDir home;
    const fs::path chrome = home / "Library/Caches/Google/Chrome";
    // Two profiles with different sizes and ages, so the listing holds two distinct entries.
    testing::write_file(chrome / "Default/x", 12);
    testing::write_file(chrome / "Profile 1/x", 30);
    testing::set_age(chrome / "Profile 1", 400);
    testing::set_age(chrome / "Default", 2);

    // The argument carries a trailing slash while the expected listing below is built without one,
    // so the command must treat both forms alike.
    auto run = testing::run_bench({"browser-profiles", chrome.string() + "/"},
                                  {{"HOME", home.path().string()}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The expected text is the library's own listing serialised by the same to_json plus a
    // newline, so the command may add nothing to it.
    EXPECT_EQ(run.out, models::to_json(
                           scanner::browser::list_browser_profiles(home.path(), chrome.string())) +
                           "\n");
    // Guards against both sides agreeing on an empty listing.
    EXPECT_NE(run.out.find(R"("name":"Profile 1")"), std::string::npos) << run.out;

    // A path that is no browser cache, and was never created, yields an empty listing with status
    // 0 rather than an error.
    run = testing::run_bench({"browser-profiles", (home / "Documents").string()},
                             {{"HOME", home.path().string()}});
    EXPECT_EQ(run.out, "{\"entries\":[],\"truncated\":false,\"hiddenRemove\":0}\n");
}

TEST(BenchBrowser, OpenCleanerPrintsTheOutcome) {
    testing::FakeTools tools;
    tools.add("firefox");
    const std::vector<platform::EnvOverride> env = {{"PATH", tools.search_path()}};

    auto run = testing::run_bench({"open-cleaner", "firefox", "work"}, env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "{\"opened\":true,\"message\":null}\n");
    // The fake recorded the profile flag, the profile name, then the privacy settings page.
    EXPECT_EQ(tools.args("firefox"),
              (std::vector<std::string>{"-P", "work", "about:preferences#privacy"}));

    // A profile name that looks like an option is refused without launching anything, yet the
    // command still exits 0 and reports the refusal in its output.
    run = testing::run_bench({"open-cleaner", "firefox", "-P"}, env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "{\"opened\":false,\"message\":\"The profile name is not valid.\"}\n");
}

TEST(BenchBrowser, ErrorsGoToStandardErrorWithStatusOne) {
    TempDir home;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"browser-profiles"}, "usage: brindle-bench browser-profiles PATH\n"},
        {{"open-cleaner"}, "usage: brindle-bench open-cleaner KIND [PROFILE]\n"},
        {{"open-cleaner", "chrome", "a", "b"},
         "usage: brindle-bench open-cleaner KIND [PROFILE]\n"},
    };
    for (const Case& c : cases) {
        auto run = testing::run_bench(c.args, {{"HOME", home.path().string()}});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    // An unknown kind fails differently from a usage error: its message starts with the argument's
    // name.
    auto run = testing::run_bench({"open-cleaner", "netscape"}, {{"HOME", home.path().string()}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("KIND: ")) << run.err;
}

}  // namespace
}  // namespace brindle::bench
