#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "json/strict.hpp"
#include "platform/process.hpp"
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
    testing::age_folders(home / "code");
    walk_index::WalkIndex saved;
    saved.record_dir(walk_index::Walk::DevCache, modules.native(), 1);
    ASSERT_TRUE(saved.dir_unchanged(walk_index::Walk::DevCache, modules.native()));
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

// With a state folder the walk index and the items persist between runs: an unchanged rescan
// carries the walked items over with their identifiers, and a category scanned in full is
// marked completed.
TEST(BenchScan, StateFolderKeepsTheIndexAndTheItems) {
    testing::TempHome home;
    testing::write_file(home / "media" / "film.mkv", std::uint64_t{600} << 20);
    testing::write_file(home / "code/app/package.json");
    testing::write_file(home / "code/app/node_modules/blob", 3 << 20);
    testing::write_file(home / "Downloads" / "x.bin", 10);
    // The index keeps whole seconds: folders a day old, so that the change under code below
    // shows however fast the scans run.
    for (const auto& dir : {home.path(), home / "code"}) testing::set_age(dir, 1);
    testing::TempDir state_dir;  // outside the home, whose time it would change
    const std::string state = state_dir.path().string();
    const std::vector<std::string> words = {"--state",    state,      "--category", "LargeFiles",
                                            "--category", "DevCache", "--category", "Downloads"};
    testing::BenchRun first = run_scan_command(words);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    auto index = walk_index::load_from(state_dir / "walk-index.json");
    EXPECT_EQ(
        index.completed_categories(),
        (std::vector<models::Category>{models::Category::DevCache, models::Category::LargeFiles,
                                       models::Category::Downloads}));
    EXPECT_TRUE(index.dir_unchanged(walk_index::Walk::LargeFiles, home.path().native()));
    EXPECT_TRUE(index.dir_unchanged(walk_index::Walk::DevCache, home.path().native()));
    EXPECT_NE(testing::read_text(state_dir / "scan-results.json").find("film.mkv"),
              std::string::npos);

    testing::BenchRun second = run_scan_command(words);
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out, first.out);  // same items, identifiers included

    // A scoped scan replaces only what it covers; the rest stays in the state.
    testing::write_file(home / "code" / "other" / "big.iso", std::uint64_t{700} << 20);
    testing::BenchRun scoped = run_scan_command(
        {"--state", state, "--category", "LargeFiles", "--scope", (home / "code").string()});
    ASSERT_EQ(scoped.exit_code, 0) << scoped.err;
    const std::string saved = testing::read_text(state_dir / "scan-results.json");
    EXPECT_NE(saved.find("big.iso"), std::string::npos);
    EXPECT_NE(saved.find("film.mkv"), std::string::npos);
    EXPECT_NE(saved.find("downloads-folder"), std::string::npos);

    // A state folder that cannot be written is an error.
    testing::write_file(home / "not-a-folder");
    testing::BenchRun blocked =
        run_scan_command({"--state", (home / "not-a-folder").string(), "--category", "Trash"});
    EXPECT_EQ(blocked.exit_code, 1);
    EXPECT_NE(blocked.err.find("create state dir: "), std::string::npos) << blocked.err;
}

TEST(BenchScan, EmptyScopeOrStateIsAnError) {
    testing::TempHome home;
    for (const std::string flag : {"--scope", "--state"}) {
        testing::BenchRun run = run_scan_command({flag, ""});
        EXPECT_EQ(run.exit_code, 1) << flag;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(flag + " needs a"), std::string::npos) << run.err;
    }
}

// Standard output on a full device: the program says why it failed.
TEST(BenchScan, AFailedOutputWriteSaysSo) {
    testing::TempHome home;
    const auto err_file = home / "stderr.txt";
    const int full = ::open("/dev/full", O_WRONLY);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(full, 0);
    ASSERT_GE(err, 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = ::dup(STDOUT_FILENO);
    const int saved_err = ::dup(STDERR_FILENO);
    ::dup2(full, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    auto run = platform::run_process({.program = BRINDLE_BENCH_PATH,
                                      .args = {"scan", "--category", "Trash"},
                                      .output = platform::ChildOutput::kInherit});
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    for (int fd : {full, err, saved_out, saved_err}) ::close(fd);
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_NE(testing::read_text(err_file).find("write output: No space left on device"),
              std::string::npos)
        << testing::read_text(err_file);
}

}  // namespace
}  // namespace brindle::bench
