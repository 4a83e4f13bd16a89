#include <sys/wait.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <string_view>

#include "dev_stores/ids.hpp"
#include "json/strict.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

std::string quoted(const std::string& word) { return "'" + word + "'"; }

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

    testing::TempDir io;
    const std::string command = quoted(BRINDLE_BENCH_PATH) + " scan --category DevStores >" +
                                quoted((io / "out").string()) + " 2>" +
                                quoted((io / "err").string());
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << testing::read_text(io / "err");

    auto out = json::parse(testing::read_text(io / "out"));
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
