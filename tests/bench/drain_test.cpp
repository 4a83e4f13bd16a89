#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "platform/clock.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::bench {
namespace {

std::vector<std::string> event_names(const std::string& err) {
    std::vector<std::string> names;
    std::istringstream in(err);
    const std::string head = "{\"event\":\"";
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(head))
            names.push_back(line.substr(head.size(), line.find('"', head.size()) - head.size()));
    return names;
}

TEST(BenchDrain, OneCommittedDrainOverTheHomeGiven) {
    testing::TempHome home;
    testing::write_text(home / "code" / "shop" / "package.json", "{}");
    testing::write_file(home / "code" / "shop" / "node_modules" / "blob", 2 * 1024 * 1024);
    // The walk index keeps whole seconds, so a folder changed again within the second a walk
    // records would look unchanged. Stamped later than every walk here, the folder keeps that
    // stamp through its change below: only the rule that never records such a folder as
    // unchanged has it measured again.
    const auto node_modules = home / "code" / "shop" / "node_modules";
    const std::int64_t stamp = platform::now_unix_seconds() + 3600;
    testing::set_mtime(node_modules, stamp);
    config::AppConfig config;
    config.scan.enabled_categories = {models::Category::DevCache};
    ASSERT_TRUE(config::save_app_config(config));

    testing::BenchRun run = testing::run_bench({"drain", home.path().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"totalItems\":1,\"totalBytes\":2097152,\"categories\":[{\"category\":"
              "\"DevCache\",\"itemCount\":1,\"totalBytes\":2097152}]}\n");
    const auto names = event_names(run.err);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "auto_scan_started");
    EXPECT_EQ(names.back(), "scan_complete");
    EXPECT_NE(run.err.find("wall time"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home / ".brindle" / "scan-results.json"));
    EXPECT_TRUE(std::filesystem::exists(home / ".brindle" / "activity.jsonl"));

    // The results of the first are loaded: nothing left to scan.
    run = testing::run_bench({"drain", home.path().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(event_names(run.err),
              (std::vector<std::string>{"auto_scan_started", "scan_complete"}));

    // A queued change is scanned, scoped to it: the project is measured again.
    testing::write_file(node_modules / "more", 1024);
    testing::set_mtime(node_modules, stamp);
    run = testing::run_bench({"drain", home.path().string(), "--changed",
                              (home / "code" / "shop" / "node_modules").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("\"totalBytes\":2098176"), std::string::npos) << run.out;

    // Lost results: the walk index starts afresh and the drain scans everything again.
    std::filesystem::remove(home / ".brindle" / "scan-results.json");
    run = testing::run_bench({"drain", home.path().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("\"totalItems\":1"), std::string::npos) << run.out;
}

TEST(BenchDrain, NeedsOneHome) {
    testing::BenchRun run = testing::run_bench({"drain"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "usage: drain HOME [--changed PATH]...\n");
}

}  // namespace
}  // namespace brindle::bench
