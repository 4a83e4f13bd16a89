/*
 * Tests the disk status icon. It checks the base drawing's opaque bounds and shading, and that
 * status_icon returns the base unchanged for Ok but adds a coloured disc for Warn and Critical. It
 * also checks how draw_pressure_disc blends its colour into an RGBA buffer. Pixels are read with
 * at, and the tests recompute each pixel's distance from the disc centre at 107.52 to decide which
 * pixels may change.
 */
#include "disk/icon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brindle::disk {
namespace {

using Pixels = std::array<std::uint8_t, kIconBytes>;

// Row-major, 4 bytes per pixel. With kIconSide 128, pixel (column 2, row 1) starts at byte (1×128
// + 2)×4 = 520.
std::array<std::uint8_t, 4> at(const std::uint8_t* pixels, std::uint32_t column,
                               std::uint32_t row) {
    const std::uint8_t* p = pixels + (std::size_t{row} * kIconSide + column) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Channels are ordered red, green, blue, alpha, the same order as the buffer.
std::array<std::uint8_t, 4> channels(platform::Rgba colour) {
    return {colour.red, colour.green, colour.blue, colour.alpha};
}

TEST(BaseIcon, IsTheDrawingOnTransparencyWithinItsBounds) {
    // The bounds start inverted, so the first pixel with non-zero alpha sets all four.
    std::uint32_t left = kIconSide, right = 0, top = kIconSide, bottom = 0;
    for (std::uint32_t row = 0; row < kIconSide; ++row) {
        for (std::uint32_t column = 0; column < kIconSide; ++column) {
            if (at(base_icon_pixels().data(), column, row)[3] == 0) continue;
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    EXPECT_EQ(left, 8u);
    EXPECT_EQ(right, 123u);
    EXPECT_EQ(top, 7u);
    EXPECT_EQ(bottom, 122u);
    // The pie's body is opaque and dark, its hub light.
    const auto body = at(base_icon_pixels().data(), 30, 90);
    EXPECT_EQ(body[3], 255);
    // A channel sum below 3×128 means darker than mid grey on average.
    EXPECT_LT(body[0] + body[1] + body[2], 3 * 128);
    const auto hub = at(base_icon_pixels().data(), 62, 69);
    EXPECT_GT(hub[0] + hub[1] + hub[2], 3 * 192);
}

TEST(StatusIcon, OkIsTheBaseAndTheOthersOnlyAddTheirDisc) {
    const platform::RgbaImage ok = status_icon(models::DiskPressure::Ok);
    EXPECT_EQ(ok.width, 128u);
    EXPECT_EQ(ok.height, 128u);
    // Ok is byte-for-byte the base drawing.
    EXPECT_EQ(ok.pixels,
              std::vector<std::uint8_t>(base_icon_pixels().begin(), base_icon_pixels().end()));

    for (const auto& [pressure, colour] :
         {std::pair{models::DiskPressure::Warn, kWarnColour},
          std::pair{models::DiskPressure::Critical, kCriticalColour}}) {
        const platform::RgbaImage icon = status_icon(pressure);
        ASSERT_EQ(icon.pixels.size(), kIconBytes);
        EXPECT_EQ(icon.width, 128u);
        EXPECT_EQ(at(icon.pixels.data(), 107, 107), channels(colour));
        std::size_t changed = 0;
        for (std::uint32_t row = 0; row < kIconSide; ++row) {
            for (std::uint32_t column = 0; column < kIconSide; ++column) {
                const double dx = column + 0.5 - 107.52;
                const double dy = row + 0.5 - 107.52;
                const bool same = at(icon.pixels.data(), column, row) ==
                                  at(base_icon_pixels().data(), column, row);
                // Distances are measured from pixel centres. Pixels 21.19 or more from the disc
                // centre must be unchanged; pixels inside it may change.
                if (std::hypot(dx, dy) >= 21.19) {
                    EXPECT_TRUE(same) << column << "," << row;
                }
                changed += same ? 0 : 1;
            }
        }
        // More than a thousand changed pixels shows the disc was actually drawn.
        EXPECT_GT(changed, 1000u);
    }
}

TEST(PressureDisc, BlendsEveryChannelInSinglePrecision) {
    Pixels clear{};
    draw_pressure_disc(clear, kWarnColour);
    EXPECT_EQ(at(clear.data(), 107, 107), channels(kWarnColour));
    // 19.98 pixels out: coverage about 0.857 of amber over nothing, alpha blended like the rest.
    EXPECT_EQ(at(clear.data(), 127, 107), (std::array<std::uint8_t, 4>{215, 164, 31, 219}));
    EXPECT_EQ(at(clear.data(), 107, 127), (std::array<std::uint8_t, 4>{215, 164, 31, 219}));
    // The corner is about 28.3 pixels from the centre and (85, 107) about 22.0, both beyond the
    // disc, so both stay fully clear.
    EXPECT_EQ(at(clear.data(), 127, 127), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(at(clear.data(), 85, 107), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    // Over an opaque picture every covered pixel lies between the two colours, within a unit of
    // the exact blend, and the rest is untouched.
    Pixels slate{};
    for (std::size_t i = 0; i < slate.size(); i += 4) {
        slate[i] = 40;
        slate[i + 1] = 50;
        slate[i + 2] = 60;
        slate[i + 3] = 255;
    }
    const Pixels before = slate;
    draw_pressure_disc(slate, kCriticalColour);
    const auto rose = channels(kCriticalColour);
    for (std::uint32_t row = 0; row < kIconSide; ++row) {
        for (std::uint32_t column = 0; column < kIconSide; ++column) {
            const double d = std::hypot(column + 0.5 - 107.52, row + 0.5 - 107.52);
            // Coverage is full up to 19.78 and falls linearly over 1.4 pixels to none at 21.18.
            // For example, d = 20.48 gives t = 0.7 / 1.4 = 0.5.
            const double t = std::clamp((21.18 - d) / 1.4, 0.0, 1.0);
            const auto old = at(before.data(), column, row);
            const auto now = at(slate.data(), column, row);
            for (int ch = 0; ch < 4; ++ch) {
                const double exact = t * rose[ch] + (1 - t) * old[ch];
                // A tolerance of one unit allows for single-precision blending and rounding.
                EXPECT_LE(std::abs(now[ch] - exact), 1.0) << column << "," << row << " " << ch;
            }
        }
    }
    // Both corners lie outside the disc and keep the slate colour.
    EXPECT_EQ(at(slate.data(), 0, 0), at(before.data(), 0, 0));
    EXPECT_EQ(at(slate.data(), 127, 127), at(before.data(), 127, 127));
}

}  // namespace
}  // namespace brindle::disk
