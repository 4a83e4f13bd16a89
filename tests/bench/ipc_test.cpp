#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

TEST(BenchIpc, AnswersThroughTheDispatcherWithTheStoredResults) {
    testing::TempHome home;
    testing::BenchRun made = testing::run_bench({"results-file", "3"});
    ASSERT_EQ(made.exit_code, 0) << made.err;

    testing::BenchRun all = testing::run_bench({"ipc", "get_scan_results"});
    ASSERT_EQ(all.exit_code, 0) << all.err;
    const std::string file = testing::read_text(home / ".brindle/scan-results.json");
    const auto from = file.find("\"items\":") + 8;
    const auto to = file.find(",\"summary\":");
    EXPECT_EQ(all.out, "{\"ok\":" + file.substr(from, to - from) + "}\n");

    testing::BenchRun filtered =
        testing::run_bench({"ipc", "get_scan_results", R"({"category":"Trash"})"});
    EXPECT_EQ(filtered.out, "{\"ok\":[]}\n");

    // Errors are replies too: status 0.
    testing::BenchRun unknown = testing::run_bench({"ipc", "Get_scan_results"});
    EXPECT_EQ(unknown.exit_code, 0);
    EXPECT_EQ(unknown.out, "{\"err\":\"command Get_scan_results not found\"}\n");
    testing::BenchRun bad = testing::run_bench({"ipc", "get_activity_logs", R"({"limit":-1})"});
    EXPECT_EQ(bad.exit_code, 0);
    EXPECT_EQ(bad.out,
              "{\"err\":\"command get_activity_logs: argument limit: invalid value: integer "
              "`-1`, expected an unsigned 64-bit integer\"}\n");

    testing::BenchRun timed = testing::run_bench({"ipc", "get_cached_scan", "--runs", "3"});
    ASSERT_EQ(timed.exit_code, 0) << timed.err;
    EXPECT_TRUE(timed.out.starts_with("{\"ok\":{\"scannedAt\":")) << timed.out;
    EXPECT_NE(timed.err.find("{\"runs\":3,\"replyMedianMs\":"), std::string::npos) << timed.err;
    EXPECT_NE(timed.err.find("\"replyMaxMs\":"), std::string::npos) << timed.err;
    EXPECT_NE(timed.err.find("\"fileParseMedianMs\":"), std::string::npos) << timed.err;

    for (const auto& usage :
         {std::vector<std::string>{"ipc"}, std::vector<std::string>{"ipc", "a", "{}", "extra"},
          std::vector<std::string>{"ipc", "a", "--runs", "0"}}) {
        testing::BenchRun wrong = testing::run_bench(usage);
        EXPECT_EQ(wrong.exit_code, 1) << usage.size();
        EXPECT_EQ(wrong.out, "");
    }
}

// The made-up items are folders of the home, so a start keeps them; one removed since is left
// out by the first load only.
TEST(BenchIpc, TheStartUpCheckIsTimedOverTheStoredResults) {
    testing::TempHome home;
    ASSERT_EQ(testing::run_bench({"results-file", "3"}).exit_code, 0);
    std::filesystem::remove_all(home / "Projects/client-0/packages/app-1");
    testing::BenchRun run = testing::run_bench({"results-at-start", "--runs", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(R"({"items":3,"dropped":1,"runs":2,"loadMedianMs":)"))
        << run.out;
    EXPECT_NE(run.out.find(R"("checkMedianMs":)"), std::string::npos) << run.out;
    EXPECT_EQ(testing::run_bench({"results-at-start"}).out.substr(0, 22),
              R"({"items":2,"dropped":0)");
}

TEST(BenchIpc, AnUnreadableResultsFileIsReportedAndTheStateStartsEmpty) {
    testing::TempHome home;
    testing::make_dir(home / ".brindle/scan-results.json");
    testing::BenchRun run = testing::run_bench({"ipc", "get_cached_scan"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "{\"ok\":null}\n");
    EXPECT_NE(run.err.find("scan cache load: read scan cache: "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace brindle::bench
