/*
 * Checks that the bench tool's config command prints the configuration the application would load:
 * defaults when no file exists, the repaired form of a stored file, or a file named on the command
 * line read by the same rules. An unparseable file gives status 1 with a parse message on standard
 * error. A second test checks that a scan run without --config follows the stored file, repairs
 * included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

// A version 0 file listing NodeModules, with no search paths.
const std::string kStored =
    R"({"version":0,"scan":{"enabledCategories":["Trash","NodeModules"],"searchPaths":[],)"
    R"("appUnusedThresholdDays":9,"largeFileThresholdBytes":1,"excludePaths":[]},)"
    R"("autoScanEnabled":false,"autoScanIdleSeconds":1,"autoScanIntervalSeconds":2})";
// What reading kStored yields: version 1, NodeModules replaced by DevCache, DevStores and
// Downloads, and search paths set to home, while thresholds and auto-scan settings pass through
// unchanged.
const std::string kRead =
    R"({"version":1,"scan":{"enabledCategories":["Trash","DevCache","DevStores","Downloads"],)"
    R"("searchPaths":["~"],"appUnusedThresholdDays":9,"largeFileThresholdBytes":1,)"
    R"("excludePaths":[]},"autoScanEnabled":false,"autoScanIdleSeconds":1,)"
    R"("autoScanIntervalSeconds":2})";

TEST(BenchConfig, PrintsWhatTheApplicationWouldRead) {
    testing::TempHome home;
    testing::BenchRun defaults = testing::run_bench({"config"});
    ASSERT_EQ(defaults.exit_code, 0) << defaults.err;
    EXPECT_EQ(defaults.out, json::write(config::AppConfig{}) + "\n");
    // Printing the defaults must create no file or directory in the home.
    EXPECT_TRUE(fs::is_empty(home.path()));

    testing::write_text(home / ".brindle/config.json", kStored);
    testing::BenchRun stored = testing::run_bench({"config"});
    ASSERT_EQ(stored.exit_code, 0) << stored.err;
    EXPECT_EQ(stored.out, kRead + "\n");

    // A file given replaces the data directory's, by the same rules.
    testing::write_text(home / "other.json", kStored);
    // The data directory's file is made unparseable, so a successful run below shows the named
    // file was read instead of it.
    testing::write_text(home / ".brindle/config.json", "{");
    testing::BenchRun other = testing::run_bench({"config", (home / "other.json").string()});
    ASSERT_EQ(other.exit_code, 0) << other.err;
    EXPECT_EQ(other.out, kRead + "\n");
    // A named file that does not exist falls back to the defaults, as a missing data-directory
    // file does.
    testing::BenchRun missing = testing::run_bench({"config", (home / "none.json").string()});
    EXPECT_EQ(missing.out, json::write(config::AppConfig{}) + "\n");

    // Without a named file the broken data-directory file is read, so this run fails.
    testing::BenchRun broken = testing::run_bench({"config"});
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_TRUE(broken.err.starts_with("parse config: ")) << broken.err;
    testing::BenchRun extra = testing::run_bench({"config", "a", "b"});
    EXPECT_EQ(extra.exit_code, 1);
    EXPECT_NE(extra.err.find("usage: brindle-bench config [FILE]"), std::string::npos);
}

// Without --config the scan covers what the application's configuration says, repairs included.
TEST(BenchScan, ReadsTheApplicationsConfiguration) {
    testing::TempHome home;
    testing::write_text(home / ".brindle/config.json", kStored);
    // With --events, event lines go to standard error; each carrying a payload category is taken
    // as a category scan, and its name is collected in order.
    testing::BenchRun run = testing::run_bench({"scan", "--events"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> started;
    std::istringstream in(run.err);
    for (std::string line; std::getline(in, line);) {
        const std::string marker = R"("payload":{"category":")";
        if (const auto at = line.find(marker); at != std::string::npos) {
            const auto from = at + marker.size();
            // Takes the text from after the marker up to the next quote, so a payload category of
            // trash yields "trash".
            started.push_back(line.substr(from, line.find('"', from) - from));
        }
    }
    // The categories come from the repaired configuration, in the scan's own order rather than the
    // stored list's.
    EXPECT_EQ(started, (std::vector<std::string>{"dev_stores", "dev_cache", "downloads", "trash"}));

    // An array where an object is expected makes the scan fail before it starts.
    testing::write_text(home / ".brindle/config.json", "[]");
    testing::BenchRun broken = testing::run_bench({"scan"});
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_NE(broken.err.find("parse config: invalid length 0"), std::string::npos) << broken.err;
}

}  // namespace
}  // namespace brindle::bench
