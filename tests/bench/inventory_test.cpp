#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dev_stores/cache.hpp"
#include "models/json.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

TEST(BenchInventory, PrintsTheServedInventoryOrTheError) {
    testing::TempHome home;
    testing::write_file(home / ".cache/pnpm/dlx/pkg", 100);
    const std::string root = (home / ".cache/pnpm").string();
    const std::vector<platform::EnvOverride> env = {{"HOME", home.path().string()}};

    auto run = testing::run_bench({"inventory", root}, env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // What it printed is what it cached in that home.
    auto served = dev_stores::cache::load_result(models::StoreKind::Pnpm, root);
    ASSERT_TRUE(served && *served);
    EXPECT_EQ(run.out, models::to_json(**served) + "\n");

    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"inventory", root + "/dlx"}, "No developer store registered for " + root + "/dlx"},
        {{"inventory"}, "usage: brindle-bench inventory PATH"},
    };
    for (const Case& c : cases) {
        auto failed = testing::run_bench(c.args, env);
        EXPECT_EQ(failed.exit_code, 1) << c.error;
        EXPECT_EQ(failed.out, "");
        EXPECT_NE(failed.err.find(c.error + "\n"), std::string::npos) << failed.err;
    }
}

}  // namespace
}  // namespace brindle::bench
