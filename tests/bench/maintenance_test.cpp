#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/strict.hpp"
#include "support/fake_shell.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;
using testing::FakeShell;
using testing::TempDir;

TEST(BenchMaintenance, PrintsTheResultWhateverTheExitStatus) {
    TempDir home;
    const fs::path root = home / ".pnpm-store";
    testing::make_dir(root);
    FakeShell shell("printf 'pruned\\n'; printf 'warn\\n' >&2; exit 4\n");

    auto run =
        testing::run_bench({"maintenance", "pnpm", "store_prune", root.string()},
                           {{"HOME", home.path().string()}, {"SHELL", shell.path().string()}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(run.out.ends_with("\n"));
    auto result = json::parse(run.out.substr(0, run.out.size() - 1));
    ASSERT_TRUE(result.has_value()) << run.out;
    ASSERT_TRUE((*result)["durationMs"].is_number_unsigned()) << run.out;
    (*result)["durationMs"] = 0;
    EXPECT_EQ(json::dump(*result),
              R"({"commandId":"store_prune","exitCode":4,"stdout":"pruned\n","stderr":"warn\n",)"
              R"("durationMs":0})");
    EXPECT_EQ(shell.args(), (std::vector<std::string>{"-ilc", "'pnpm' 'store' 'prune'"}));
}

TEST(BenchMaintenance, ErrorsGoToStandardErrorWithStatusOne) {
    TempDir home;
    testing::make_dir(home / ".pnpm-store");
    FakeShell shell;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"pnpm", "store_prune", home.path().string()},
         "run maintenance command: The folder is not a detected pnpm store folder.\n"},
        {{"docker", "x", "/"}, "Unknown store kind.\n"},
        {{"pnpm", "store_prune"}, "usage: maintenance KIND ID PATH\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"maintenance"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = testing::run_bench(
            args, {{"HOME", home.path().string()}, {"SHELL", shell.path().string()}});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(shell.ran());
}

}  // namespace
}  // namespace brindle::bench
