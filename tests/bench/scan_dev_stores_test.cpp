#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "dev_stores/ids.hpp"
#include "json/strict.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

// The member `key` of the output's record object `object`, which must hold it exactly once; null
// (failing the test) otherwise.
const json::Value& member(const json::Value& object, std::string_view key) {
    static const json::Value kNone;
    if (!object.is_object()) {
        ADD_FAILURE() << "not an object where `" << key << "` is read: " << object.dump();
        return kNone;
    }
    auto found = json::record_member(object, key);
    if (!found || !*found) {
        ADD_FAILURE() << (found ? "missing field `" + std::string(key) + "`" : found.error());
        return kNone;
    }
    return **found;
}

TEST(BenchScanDevStores, PrintsTheDetectedStoreItemsInOrder) {
    testing::TempHome home;
    testing::write_file(home / "Library/pnpm/store/v10/a", 100);
    testing::write_file(home / ".cache/pnpm/dlx/b", 20);
    testing::make_dir(home / ".pnpm-store");

    const testing::BenchRun run = testing::run_bench({"scan", "--category", "DevStores"});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    auto out = json::parse(run.out);
    ASSERT_TRUE(out.has_value()) << out.error();
    const json::Value& items = member(*out, "items");
    ASSERT_EQ(items.size(), 2u);
    const std::string library = (home / "Library/pnpm").string();
    EXPECT_EQ(member(items[0], "path"), library);
    EXPECT_EQ(member(items[0], "id"), dev_stores::ids::stable_id(models::StoreKind::Pnpm, library));
    EXPECT_EQ(member(items[0], "category"), "DevStores");
    EXPECT_EQ(member(items[0], "name"), "pnpm");
    EXPECT_EQ(member(items[0], "storeKind"), "pnpm");
    EXPECT_EQ(member(items[0], "verdict"), "Review");
    EXPECT_EQ(member(items[0], "sizeBytes"), 100);
    EXPECT_EQ(member(items[0], "hasChildren"), true);
    EXPECT_EQ(member(items[1], "path"), (home / ".cache/pnpm").string());
    EXPECT_EQ(member(items[1], "sizeBytes"), 20);
    EXPECT_EQ(member(member(*out, "summary"), "totalBytes"), 120);
}

}  // namespace
}  // namespace brindle::bench
