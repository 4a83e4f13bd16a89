#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

struct BenchRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// Runs `brindle-bench scan` with the words given (none holds a quote) in the current HOME.
BenchRun run_scan_command(const std::vector<std::string>& words) {
    testing::TempDir io;
    std::string command = quoted(BRINDLE_BENCH_PATH) + " scan";
    for (const auto& word : words) command += " " + quoted(word);
    command += " >" + quoted((io / "out").string()) + " 2>" + quoted((io / "err").string());
    int raw = std::system(command.c_str());
    BenchRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = testing::read_text(io / "out");
    run.err = testing::read_text(io / "err");
    return run;
}

std::vector<std::string> event_lines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("{\"event\":")) lines.push_back(line);
    return lines;
}

std::string start_event(const std::string& label) {
    return "{\"event\":\"scan_progress\",\"payload\":{\"category\":\"" + label +
           "\",\"currentPath\":\"\",\"itemsFound\":0,\"bytesFound\":0}}";
}

TEST(BenchScan, EmptyHomeGivesAnEmptyResultAndTheWallTime) {
    testing::TempHome home;
    BenchRun run = run_scan_command({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"items\":[],\"summary\":{\"totalItems\":0,\"totalBytes\":0,\"categories\":[]}}\n");
    EXPECT_NE(run.err.find("wall time"), std::string::npos);
    EXPECT_TRUE(event_lines(run.err).empty());
}

TEST(BenchScan, EventsFollowTheCategoriesAndTheConfig) {
    testing::TempHome home;
    BenchRun all = run_scan_command({"--events"});
    ASSERT_EQ(all.status, 0) << all.err;
    auto lines = event_lines(all.err);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front(), start_event("dotfiles"));
    EXPECT_EQ(lines.back(), start_event("trash"));

    // Only the `scan` member counts, and --category replaces its categories.
    testing::write_text(home / "config.json",
                        R"({"version":9,"scan":{"enabledCategories":["Trash","NodeModules"],)"
                        R"("searchPaths":[],"appUnusedThresholdDays":0,)"
                        R"("largeFileThresholdBytes":1,"excludePaths":[],"extra":null},)"
                        R"("autoScanEnabled":"not checked here"})");
    const std::string config = (home / "config.json").string();
    BenchRun configured = run_scan_command({"--events", "--config", config});
    ASSERT_EQ(configured.status, 0) << configured.err;
    EXPECT_EQ(event_lines(configured.err),
              (std::vector<std::string>{start_event("dev_cache"), start_event("trash")}));
    BenchRun replaced = run_scan_command(
        {"--events", "--config", config, "--category", "Trash", "--category", "Dotfiles"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(event_lines(replaced.err),
              (std::vector<std::string>{start_event("dotfiles"), start_event("trash")}));
}

TEST(BenchScan, ErrorsGoToStandardErrorWithExitStatusOne) {
    testing::TempHome home;
    testing::write_text(home / "no-excludes.json",
                        R"({"scan":{"enabledCategories":[],"searchPaths":["~"],)"
                        R"("appUnusedThresholdDays":180,"largeFileThresholdBytes":1}})");
    testing::write_text(home / "twice.json", R"({"scan":{},"scan":{}})");
    testing::write_text(home / "no-scan.json", R"({"version":1})");
    testing::make_dir(home / "folder.json");
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--category", "devcache"}, "unknown variant `devcache`, expected one of `Dotfiles`"},
        {{"--category"}, "--category needs a value"},
        {{"--verbose"}, "unknown argument: --verbose"},
        {{"--config", (home / "no-excludes.json").string()}, "missing field `excludePaths`"},
        {{"--config", (home / "twice.json").string()}, "duplicate field `scan`"},
        {{"--config", (home / "no-scan.json").string()}, "missing field `scan`"},
        {{"--config", (home / "absent.json").string()}, "read config "},
        {{"--config", (home / "folder.json").string()}, "read config "},
    };
    for (const auto& c : cases) {
        BenchRun run = run_scan_command(c.words);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace brindle::bench
