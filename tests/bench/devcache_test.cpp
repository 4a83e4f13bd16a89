#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "json/strict.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

struct DevcacheRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `brindle-bench devcache` with the words given (none holds a quote).
DevcacheRun run_devcache(const std::string& words) {
    testing::TempDir io;
    const std::string command = "'" + std::string(BRINDLE_BENCH_PATH) + "' devcache " + words +
                                " >'" + (io / "out").string() + "' 2>'" + (io / "err").string() +
                                "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_text(io / "out"),
            testing::read_text(io / "err")};
}

TEST(BenchDevcache, TimesThreeScansAndTouchesTenProjects) {
    testing::TempHome home;
    testing::TempDir tree;
    for (int i = 0; i < 12; ++i)
        testing::write_file(tree / ("p" + std::to_string(i)) / "node_modules/blob", 2 << 20);
    const DevcacheRun run = run_devcache("'" + tree.path().string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    auto out = json::parse(run.out);
    ASSERT_TRUE(out) << run.out;
    std::vector<std::string> keys;
    for (const auto& [key, value] : out->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"items", "entries", "full_seconds",
                                              "unchanged_seconds", "scoped_seconds"}));
    EXPECT_EQ((*out)["items"], 12);
    EXPECT_EQ((*out)["entries"], 1 + 12 * 3);
    int touched = 0;
    for (int i = 0; i < 12; ++i)
        touched += fs::exists(tree / ("p" + std::to_string(i)) / ".brindle-bench-touch");
    EXPECT_EQ(touched, 10);

    const DevcacheRun bad = run_devcache("'" + (tree / "missing").string() + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("not a directory"), std::string::npos);
}

}  // namespace
}  // namespace brindle::bench
