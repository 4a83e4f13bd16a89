/*
 * Tests the disk measurement chain from block counts to pressure levels. disk_pressure turns a
 * volume's total and available bytes into Ok, Warn or Critical. disk_info_of scales platform block
 * counts into byte totals that saturate instead of wrapping. disk_info_at checks the home path
 * before it hands the path to an injected VolumeReader, and disk_info_impl measures the real
 * volume named by HOME. Each table-driven test loops over its rows and streams the inputs on
 * failure, so a broken row names itself.
 */
#include "disk/info.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::disk {
namespace {

using models::DiskPressure;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kTiB = std::uint64_t{1} << 40;
// kMax is the value saturating products are expected to clamp to, and a total no pressure rule may
// mishandle.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(DiskPressureRules, FirstRuleThatAppliesDecides) {
    struct Case {
        std::uint64_t total;
        std::uint64_t available;
        DiskPressure expected;
    };
    // Read as a trace: 500 GiB with 20 GiB free is a 0.04 share, below 0.05, so Critical. 200 GiB
    // with 20 GiB is exactly 0.10 and Ok, while 18 GiB (0.09) warns, so the warning share must be
    // below 0.10. At 1 TiB plus one byte the same 20 GiB is Ok because shares stop counting. A
    // zero total is Ok even with nothing available, and under 5 GiB available is Critical at any
    // other total.
    const std::vector<Case> cases = {
        {0, 0, DiskPressure::Ok},
        {0, 100 * kGiB, DiskPressure::Ok},
        {kMax, 5 * kGiB - 1, DiskPressure::Critical},
        {6 * kGiB, 5 * kGiB - 1, DiskPressure::Critical},
        // A share of exactly 0.05 is not below it; under 15 GiB it warns.
        {100 * kGiB, 5 * kGiB, DiskPressure::Warn},
        // Above 1 TiB only the absolute free space counts.
        {2'000'000'000'000, 20 * kGiB, DiskPressure::Ok},
        {2'000'000'000'000, 14 * kGiB, DiskPressure::Warn},
        {2'000'000'000'000, 15 * kGiB, DiskPressure::Ok},
        {kTiB, 20 * kGiB, DiskPressure::Critical},
        {kTiB + 1, 20 * kGiB, DiskPressure::Ok},
        {kTiB, 200 * kGiB, DiskPressure::Ok},
        {500 * kGiB, 20 * kGiB, DiskPressure::Critical},
        {200 * kGiB, 18 * kGiB, DiskPressure::Warn},
        {200 * kGiB, 25 * kGiB, DiskPressure::Ok},
        {200 * kGiB, 20 * kGiB, DiskPressure::Ok},
        {200 * kGiB, 14 * kGiB, DiskPressure::Warn},
        // More available than total (a volume that reports so) is read as it comes.
        {10 * kGiB, 20 * kGiB, DiskPressure::Ok},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(disk_pressure(c.total, c.available), c.expected)
            << c.total << " total, " << c.available << " available";
    }
}

// Bytes are blocks times fragment_size, or times block_size when fragment_size is 0. Used is total
// minus available, floored at zero. The fourth field is the pressure of the resulting byte totals.
TEST(DiskInfoOf, MultipliesByTheFundamentalUnitAndSaturates) {
    struct Case {
        platform::VolumeBlocks blocks;
        models::DiskInfo expected;
    };
    // First row: 1000 × 4096 = 4,096,000 total and 250 × 4096 = 1,024,000 available, so 3,072,000
    // used; block_size 1 is ignored because fragment_size is set. Third row: (kMax/2 + 1) × 2
    // exceeds kMax and clamps to it, while kMax/2 × 2 is kMax − 1, leaving 1 used. The 10-and-20
    // row shows more available than total gives 0 used, not a wrapped value.
    const std::vector<Case> cases = {
        {{.total_blocks = 1000, .available_blocks = 250, .fragment_size = 4096, .block_size = 1},
         {4'096'000, 1'024'000, 3'072'000, DiskPressure::Critical}},
        // No fundamental unit: the transfer size stands in.
        {{.total_blocks = 1000, .available_blocks = 250, .fragment_size = 0, .block_size = 512},
         {512'000, 128'000, 384'000, DiskPressure::Critical}},
        {{.total_blocks = kMax / 2 + 1, .available_blocks = kMax / 2, .fragment_size = 2},
         {kMax, kMax - 1, 1, DiskPressure::Ok}},
        {{.total_blocks = kMax, .available_blocks = kMax, .fragment_size = 4096},
         {kMax, kMax, 0, DiskPressure::Ok}},
        {{.total_blocks = 10, .available_blocks = 20, .fragment_size = kGiB},
         {10 * kGiB, 20 * kGiB, 0, DiskPressure::Ok}},
        {{.total_blocks = 0, .available_blocks = 0, .fragment_size = 4096},
         {0, 0, 0, DiskPressure::Ok}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(disk_info_of(c.blocks), c.expected) << c.blocks.total_blocks;
    }
}

TEST(DiskInfoAt, ChecksTheHomeBeforeAskingTheVolume) {
    std::vector<std::string> asked;
    // The reader records every path it is asked about and reports 100 blocks of 1 GiB with 50
    // available, so any successful call yields 100 GiB total.
    const VolumeReader reader = [&](const std::filesystem::path& path) {
        asked.push_back(path.native());
        return std::optional<platform::VolumeBlocks>(platform::VolumeBlocks{
            .total_blocks = 100, .available_blocks = 50, .fragment_size = kGiB});
    };
    struct Case {
        std::optional<std::filesystem::path> home;
        std::string error;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "No home directory."},
        {std::filesystem::path(std::string("/home/\xff")), "Home path is not valid UTF-8."},
        {std::filesystem::path(std::string("/home/a\0b", 9)), "Home path contains NUL."},
    };
    for (const Case& c : cases) {
        auto info = disk_info_at(c.home, reader);
        ASSERT_FALSE(info.has_value());
        EXPECT_EQ(info.error(), c.error);
    }
    // Empty means each of the three rejections happened before the reader was called.
    EXPECT_TRUE(asked.empty());

    // A well-formed multi-byte path passes and reaches the reader byte for byte, as the recorded
    // entry shows.
    auto info = disk_info_at(std::filesystem::path("/home/\xc3\xa9"), reader);
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(*info, (models::DiskInfo{100 * kGiB, 50 * kGiB, 50 * kGiB, DiskPressure::Ok}));
    EXPECT_EQ(asked, std::vector<std::string>{"/home/\xc3\xa9"});

    // A reader that returns nullopt maps to the fixed statfs message, not to a path error.
    auto refused = disk_info_at(std::filesystem::path("/home/x"),
                                [](const std::filesystem::path&) { return std::nullopt; });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "statfs failed (disk info unavailable).");
}

// TempHome supplies a real HOME, and used must equal total minus available floored at zero, the
// same rule disk_info_of keeps.
TEST(DiskInfoImpl, MeasuresTheVolumeOfTheHome) {
    testing::TempHome home;
    auto info = disk_info_impl();
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_GT(info->total_bytes, 0u);
    EXPECT_EQ(info->used_bytes,
              info->total_bytes - std::min(info->total_bytes, info->available_bytes));

    // The missing folder is a valid path, so the path checks pass and the failure comes from
    // measuring the volume.
    testing::ScopedEnv missing("HOME", (home / "gone").string());
    auto failed = disk_info_impl();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "statfs failed (disk info unavailable).");
}

}  // namespace
}  // namespace brindle::disk
