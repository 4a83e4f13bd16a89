/*
 * Runs the bench tool's assets command in a child process and checks its JSON against the asset
 * table built into this test binary, row by row and in the same order, then checks that an extra
 * argument is refused with a usage line on standard error and status 1.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "manifest/embedded.hpp"
#include "support/run_bench.hpp"

namespace brindle {
namespace {

TEST(BenchAssets, PrintsTheTableAndTheScriptHash) {
    const testing::BenchRun run = testing::run_bench({"assets"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto out = nlohmann::ordered_json::parse(run.out);
    const manifest::AssetTable& table = manifest::embedded_assets();
    // The counts must match before the loop reads both sides at the same index, so this is an
    // assert and not an expectation.
    ASSERT_EQ(out.at("assets").size(), table.entries().size());
    for (std::size_t i = 0; i < table.entries().size(); ++i) {
        const auto& row = out.at("assets")[i];
        const manifest::AssetEntry& entry = table.entries()[i];
        EXPECT_EQ(row.at("key"), entry.key);
        EXPECT_EQ(row.at("mimeType"), entry.mime_type);
        EXPECT_EQ(row.at("compressedBytes"), entry.compressed.size());
        EXPECT_EQ(row.at("decodedBytes"), entry.decoded_size);
    }
    // Exactly one script hash is expected, and it must equal the table's first.
    ASSERT_EQ(out.at("scriptHashes").size(), 1u);
    EXPECT_EQ(out.at("scriptHashes")[0], table.script_hashes()[0]);

    const testing::BenchRun extra = testing::run_bench({"assets", "x"});
    EXPECT_EQ(extra.exit_code, 1);
    EXPECT_EQ(extra.err, "usage: brindle-bench assets\n");
}

}  // namespace
}  // namespace brindle
