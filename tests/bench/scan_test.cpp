#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "json/strict.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::bench {
namespace {

// Runs `brindle-bench scan` with the words given in the current HOME.
testing::BenchRun run_scan_command(std::vector<std::string> words) {
    words.insert(words.begin(), "scan");
    return testing::run_bench(words);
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
    testing::BenchRun run = run_scan_command({});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"items\":[],\"summary\":{\"totalItems\":0,\"totalBytes\":0,\"categories\":[]}}\n");
    EXPECT_NE(run.err.find("wall time"), std::string::npos);
    EXPECT_TRUE(event_lines(run.err).empty());
}

TEST(BenchScan, EventsFollowTheCategoriesAndTheConfig) {
    testing::TempHome home;
    testing::BenchRun all = run_scan_command({"--events"});
    ASSERT_EQ(all.exit_code, 0) << all.err;
    auto lines = event_lines(all.err);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front(), start_event("dotfiles"));
    EXPECT_EQ(lines.back(), start_event("trash"));

    // Only the `scan` member counts, and --category replaces its categories.
    testing::write_text(home / "config.json",
                        R"({"version":9,"scan":{"enabledCategories":["Trash","NodeModules"],)"
                        R"("searchPaths":[],"appUnusedThresholdDays":0,)"
                        R"("largeFileThresholdBytes":1,"excludePaths":[],"extra":null},)"
                        R"("autoScanEnabled":"not checked here","ui":{"w":1,"w":2},"ui":null})");
    const std::string config = (home / "config.json").string();
    testing::BenchRun configured = run_scan_command({"--events", "--config", config});
    ASSERT_EQ(configured.exit_code, 0) << configured.err;
    EXPECT_EQ(event_lines(configured.err),
              (std::vector<std::string>{start_event("dev_cache"), start_event("trash")}));
    testing::BenchRun replaced = run_scan_command(
        {"--events", "--config", config, "--category", "Trash", "--category", "Dotfiles"});
    ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
    EXPECT_EQ(event_lines(replaced.err),
              (std::vector<std::string>{start_event("dotfiles"), start_event("trash")}));
}

// The scan measures afresh, as a first scan does: a saved index, even one that matches the
// directory's time, lends it no size.
TEST(BenchScan, WalksWithAFreshIndexNotTheSavedOne) {
    testing::TempHome home;
    const auto modules = home / "code/app/node_modules";
    testing::write_file(modules / "blob", 3 << 20);
    walk_index::WalkIndex saved;
    saved.record_dir(walk_index::Walk::DevCache, modules.native(), 1);
    ASSERT_TRUE(saved.save().has_value());

    testing::BenchRun run = run_scan_command({"--category", "DevCache"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto out = json::parse(run.out);
    ASSERT_TRUE(out.has_value()) << run.out;
    ASSERT_EQ((*out)["items"].size(), 1u) << run.out;
    EXPECT_EQ((*out)["items"][0]["path"], modules.string());
    EXPECT_GE((*out)["items"][0]["sizeBytes"].get<std::uint64_t>(), std::uint64_t{3} << 20);
}

TEST(BenchScan, ErrorsGoToStandardErrorWithExitStatusOne) {
    testing::TempHome home;
    testing::write_text(home / "no-excludes.json",
                        R"({"scan":{"enabledCategories":[],"searchPaths":["~"],)"
                        R"("appUnusedThresholdDays":180,"largeFileThresholdBytes":1}})");
    testing::write_text(home / "twice.json", R"({"scan":{},"scan":{}})");
    testing::write_text(home / "twice-inside.json",
                        R"({"scan":{"enabledCategories":[],"searchPaths":["~"],"excludePaths":[],)"
                        R"("appUnusedThresholdDays":180,"largeFileThresholdBytes":1,)"
                        R"("searchPaths":[]}})");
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
        {{"--config", (home / "twice-inside.json").string()}, "duplicate field `searchPaths`"},
        {{"--config", (home / "no-scan.json").string()}, "missing field `scan`"},
        {{"--config", (home / "absent.json").string()}, "read config: No such file or directory"},
        {{"--config", (home / "folder.json").string()}, "read config: Is a directory"},
    };
    for (const auto& c : cases) {
        testing::BenchRun run = run_scan_command(c.words);
        EXPECT_EQ(run.exit_code, 1) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace brindle::bench
