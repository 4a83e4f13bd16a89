#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/strict.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

// The regular files' lengths, as `du -b` counts them: a hard link in full beside its first name.
TEST(BenchSize, CountsTheFilesLengthsOfTheTreeOrTheFileGiven) {
    testing::TempDir tree;
    testing::write_file(tree / "a", 3);
    testing::write_file(tree / "sub/b", 5);
    fs::create_hard_link(tree / "a", tree / "sub/a-again");
    struct Case {
        fs::path path;
        int bytes;
        int entries;
    };
    const std::vector<Case> cases = {{tree.path(), 11, 5}, {tree / "sub/b", 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const testing::BenchRun run = testing::run_bench({"size", c.path.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const auto out = json::parse(run.out);
        ASSERT_TRUE(out) << run.out;
        EXPECT_EQ((*out)["bytes"], c.bytes);
        EXPECT_EQ((*out)["entries"], c.entries);
    }
}

// A path it cannot measure fails with the cause, status 1 and nothing on standard output, as
// every other error does, rather than passing for an empty tree.
TEST(BenchSize, APathThatCannotBeReachedFailsWithTheCause) {
    testing::TempDir tree;
    testing::write_file(tree / "file", 4);
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    const std::string missing = (tree / "missing").string();
    const std::string below_file = (tree / "file/inside").string();
    const std::vector<Case> cases = {
        {{"size", missing}, "measure " + missing + ": No such file or directory"},
        {{"size", below_file}, "measure " + below_file + ": Not a directory"},
        {{"size"}, "usage: brindle-bench size PATH"},
    };
    for (const Case& c : cases) {
        const testing::BenchRun run = testing::run_bench(c.words);
        EXPECT_EQ(run.exit_code, 1) << c.error;
        EXPECT_EQ(run.out, "") << c.error;
        EXPECT_EQ(run.err, c.error + "\n");
    }
}

}  // namespace
}  // namespace brindle::bench
