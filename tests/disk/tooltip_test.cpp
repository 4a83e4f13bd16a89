#include "disk/tooltip.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace brindle::disk {
namespace {

TEST(FreeSpaceText, TwoDecimalsBelowTenGigabytesCorrectlyRounded) {
    struct Case {
        std::uint64_t bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, "0.00 GB"},
        {1, "0.00 GB"},
        {5'000'000, "0.01 GB"},
        // 1.005 is stored just below itself, so it rounds down.
        {1'005'000'000, "1.00 GB"},
        {1'234'567'890, "1.23 GB"},
        {9'994'999'999, "9.99 GB"},
        // Below ten before rounding: two decimals even when the rounded value reaches ten.
        {9'999'999'999, "10.00 GB"},
        {10'000'000'000, "10.0 GB"},
        {99'950'000'000, "100.0 GB"},
        {123'456'789'012, "123.5 GB"},
        {2'000'000'000'000, "2000.0 GB"},
        // An exact tie goes to the even digit: 0.125 → 0.12, 10.25 → 10.2.
        {125'000'000, "0.12 GB"},
        {10'250'000'000, "10.2 GB"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073.7 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(free_space_text(c.bytes), c.text) << c.bytes;
}

TEST(TooltipText, OneFormPerPressure) {
    using models::DiskPressure;
    EXPECT_EQ(tooltip_text({500'000'000'000, 123'456'789'012, 0, DiskPressure::Ok}),
              "Brindle \xe2\x80\x94 123.5 GB free");
    EXPECT_EQ(tooltip_text({500'000'000'000, 14'000'000'000, 0, DiskPressure::Warn}),
              "Brindle \xe2\x80\x94 Low disk space (14.0 GB free)");
    EXPECT_EQ(tooltip_text({500'000'000'000, 1'234'567'890, 0, DiskPressure::Critical}),
              "Brindle \xe2\x80\x94 Disk almost full (1.23 GB free)");
}

}  // namespace
}  // namespace brindle::disk
