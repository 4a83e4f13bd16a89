#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

TEST(BenchDelete, PrintsEveryProgressEventThenTheResult) {
    testing::TempHome home;
    const fs::path file = home / "f";
    testing::write_file(file, 4);
    const std::string path = file.string();
    const std::vector<platform::EnvOverride> env{{"HOME", home.path().string()},
                                                 {"XDG_DATA_HOME", std::nullopt}};
    for (bool dry_run : {true, false}) {
        std::vector<std::string> words{"delete", "permanent"};
        if (dry_run) words.push_back("--dry-run");
        words.push_back(path);
        testing::BenchRun run = testing::run_bench(words, env);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(
            run.out,
            R"({"event":"delete_progress","payload":{"currentPath":")" + path +
                R"(","completed":0,"total":1,"bytesDeleted":0,"totalBytes":4}})"
                "\n"
                R"({"event":"delete_progress","payload":{"currentPath":"","completed":1,"total":1,"bytesDeleted":4,"totalBytes":4}})"
                "\n"
                R"({"succeeded":[")" +
                path +
                R"("],"failed":[],"bytesFreed":4})"
                "\n");
        EXPECT_EQ(fs::exists(file), dry_run);
    }
    testing::BenchRun empty = testing::run_bench({"delete", "empty-trash"}, env);
    EXPECT_EQ(empty.exit_code, 0) << empty.err;
    EXPECT_EQ(empty.out, R"({"succeeded":[],"failed":[],"bytesFreed":0})"
                         "\n");
    testing::BenchRun bad = testing::run_bench({"delete", "shred", path}, env);
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("usage: brindle-bench delete"), std::string::npos);
}

// The Downloads item deleted both ways in a home of the bench's own: every byte made goes each
// time, and the caller's home is left alone.
TEST(BenchDeleteDownloads, TakesTheLinkedFolderBothWaysAndTellsTheTimes) {
    testing::TempHome home;
    testing::write_file(home / "Downloads" / "keep", 3);
    testing::BenchRun run =
        testing::run_bench({"delete-downloads", "120", "2"}, {{"HOME", home.path().string()}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["files"], 120);
    EXPECT_EQ(out["rounds"], 2);
    EXPECT_EQ(out["bytes_freed"], 120 * 64);
    for (const char* figure : {"judged_ms", "taken_whole_ms", "guard_us"})
        EXPECT_GT(out[figure].get<double>(), 0) << figure;
    EXPECT_TRUE(fs::exists(home / "Downloads" / "keep"));
    EXPECT_EQ(testing::run_bench({"delete-downloads"}).exit_code, 1);
}

}  // namespace
}  // namespace brindle::bench
