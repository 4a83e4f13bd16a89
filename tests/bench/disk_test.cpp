#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/icon.hpp"
#include "json/strict.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

TEST(BenchDisk, PrintsTheMeasurementAndItsTooltip) {
    testing::TempHome home;
    testing::BenchRun run = testing::run_bench({"disk"}, {{"HOME", home.path().string()}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto out = json::parse(run.out);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_GT((*out)["info"]["totalBytes"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE((*out)["info"].contains("pressure"));
    EXPECT_TRUE((*out)["tooltip"].get<std::string>().starts_with("Brindle \xe2\x80\x94 "));

    testing::BenchRun gone = testing::run_bench({"disk"}, {{"HOME", (home / "gone").string()}});
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_EQ(gone.out, "");
    EXPECT_NE(gone.err.find("statfs failed (disk info unavailable).\n"), std::string::npos);
}

TEST(BenchDiskIcon, WritesTheRawPixelsOfEachPressure) {
    testing::TempDir dir;
    const std::vector<std::pair<std::string, models::DiskPressure>> pressures = {
        {"ok", models::DiskPressure::Ok},
        {"warn", models::DiskPressure::Warn},
        {"critical", models::DiskPressure::Critical},
    };
    for (const auto& [word, pressure] : pressures) {
        const auto file = dir / (word + ".rgba");
        testing::BenchRun run = testing::run_bench({"disk-icon", word, file.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "{\"width\":128,\"height\":128,\"bytes\":65536}\n");
        const platform::RgbaImage icon = disk::status_icon(pressure);
        EXPECT_EQ(testing::read_text(file), std::string(icon.pixels.begin(), icon.pixels.end()));
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"disk-icon", "full", (dir / "x").string()},
          std::vector<std::string>{"disk-icon", "ok"}}) {
        testing::BenchRun bad = testing::run_bench(args);
        EXPECT_EQ(bad.exit_code, 1);
        EXPECT_NE(bad.err.find("usage: brindle-bench disk-icon ok|warn|critical FILE"),
                  std::string::npos);
    }
    testing::BenchRun unwritable =
        testing::run_bench({"disk-icon", "ok", (dir / "none" / "x.rgba").string()});
    EXPECT_EQ(unwritable.exit_code, 1);
    EXPECT_TRUE(unwritable.err.find("write ") != std::string::npos) << unwritable.err;
}

}  // namespace
}  // namespace brindle::bench
