#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/strict.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

TEST(BenchDevcache, TimesThreeScansAndTouchesTenProjects) {
    testing::TempHome home;
    testing::TempDir tree;
    for (int i = 0; i < 12; ++i)
        testing::write_file(tree / ("p" + std::to_string(i)) / "node_modules/blob", 2 << 20);
    const testing::BenchRun run = testing::run_bench({"devcache", tree.path().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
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

    const testing::BenchRun bad = testing::run_bench({"devcache", (tree / "missing").string()});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("not a directory"), std::string::npos);
}

}  // namespace
}  // namespace brindle::bench
