#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "dev_stores/ids.hpp"
#include "json/strict.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

TEST(BenchScanDevStores, PrintsTheDetectedStoreItemsInOrder) {
    testing::TempHome home;
    testing::write_file(home / "Library/pnpm/store/v10/a", 100);
    testing::write_file(home / ".cache/pnpm/dlx/b", 20);
    testing::make_dir(home / ".pnpm-store");

    const testing::BenchRun run = testing::run_bench({"scan", "--category", "DevStores"});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    auto out = json::parse(run.out);
    ASSERT_TRUE(out.has_value()) << out.error();
    const json::Value& items = (*out)["items"];
    ASSERT_EQ(items.size(), 2u);
    const std::string library = (home / "Library/pnpm").string();
    EXPECT_EQ(items[0]["path"], library);
    EXPECT_EQ(items[0]["id"], dev_stores::ids::stable_id(models::StoreKind::Pnpm, library));
    EXPECT_EQ(items[0]["category"], "DevStores");
    EXPECT_EQ(items[0]["name"], "pnpm");
    EXPECT_EQ(items[0]["storeKind"], "pnpm");
    EXPECT_EQ(items[0]["verdict"], "Review");
    EXPECT_EQ(items[0]["sizeBytes"], 100);
    EXPECT_EQ(items[0]["hasChildren"], true);
    EXPECT_EQ(items[1]["path"], (home / ".cache/pnpm").string());
    EXPECT_EQ(items[1]["sizeBytes"], 20);
    EXPECT_EQ((*out)["summary"]["totalBytes"], 120);
}

}  // namespace
}  // namespace brindle::bench
