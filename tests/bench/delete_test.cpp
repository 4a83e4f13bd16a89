#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace brindle::bench
