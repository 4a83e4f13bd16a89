#include <sys/wait.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

#include "dev_stores/ids.hpp"
#include "json/strict.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

std::string quoted(const std::string& word) { return "'" + word + "'"; }

TEST(BenchScanDevStores, PrintsTheDetectedStoreItemsInOrder) {
    testing::TempHome home;
    testing::write_file(home / "Library/pnpm/store/v10/a", 100);
    testing::write_file(home / ".cache/pnpm/dlx/b", 20);
    testing::make_dir(home / ".pnpm-store");

    testing::TempDir io;
    const std::string command = quoted(BRINDLE_BENCH_PATH) + " scan --category DevStores >" +
                                quoted((io / "out").string()) + " 2>" +
                                quoted((io / "err").string());
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << testing::read_text(io / "err");

    auto out = json::parse(testing::read_text(io / "out"));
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
