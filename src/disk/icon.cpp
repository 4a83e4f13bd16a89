/*
 * Builds the status item's icon. base_icon_pixels checks the generated bytes once and views them
 * as pixels. status_icon copies them into an image and, for any pressure but ok, passes that copy
 * to draw_pressure_disc. draw_pressure_disc works out each pixel's coverage from its distance to
 * the disc centre and mixes every channel through blend.
 */
#include "disk/icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brindle::disk {
namespace {

// The outer radius is the solid radius plus the rim width: 19.78 + 1.4 = 21.18. The centre is in
// pixel units, with pixel centres at half-integers.
constexpr float kDiscCentre = 107.52F;
constexpr float kSolidRadius = 19.78F;
constexpr float kOuterRadius = 21.18F;
constexpr float kRimWidth = 1.4F;

// Linear mix weighted by coverage, then rounded half away from zero and clamped to 0..255. For
// example, coverage 0.5, colour 251 and old 0 give 125.5, which becomes 126.
std::uint8_t blend(float coverage, std::uint8_t colour, std::uint8_t old) {
    const float mixed =
        coverage * static_cast<float>(colour) + (1.0F - coverage) * static_cast<float>(old);
    return static_cast<std::uint8_t>(std::clamp(std::lroundf(mixed), 0L, 255L));
}

}  // namespace

std::span<const std::uint8_t, kIconBytes> base_icon_pixels() {
    // A function-local static, so the size check and the view are built on the first call only,
    // and C++ makes that first initialisation thread-safe.
    static const auto pixels = [] {
        const std::string_view bytes = base_icon_bytes();
        // The build renders the picture at this size; anything else is a broken build.
        if (bytes.size() != kIconBytes) std::abort();
        // The span points into the string_view's storage and reinterprets its chars as bytes;
        // nothing is copied.
        return std::span<const std::uint8_t, kIconBytes>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), kIconBytes);
    }();
    return pixels;
}

void draw_pressure_disc(std::span<std::uint8_t, kIconBytes> pixels, platform::Rgba colour) {
    for (std::uint32_t row = 0; row < kIconSide; ++row) {
        for (std::uint32_t column = 0; column < kIconSide; ++column) {
            // Adding 0.5 samples the pixel's centre. Column and row 107 give dx = dy = −0.02 and a
            // distance near 0.028, so coverage is 1.
            const float dx = static_cast<float>(column) + 0.5F - kDiscCentre;
            const float dy = static_cast<float>(row) + 0.5F - kDiscCentre;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance >= kOuterRadius) continue;
            float coverage =
                distance <= kSolidRadius ? 1.0F : (kOuterRadius - distance) / kRimWidth;
            if (coverage <= 0.0F) continue;
            coverage = std::clamp(coverage, 0.0F, 1.0F);
            // Row-major with 4 bytes per pixel. The row is widened to size_t before multiplying.
            std::uint8_t* pixel = &pixels[(std::size_t{row} * kIconSide + column) * 4];
            pixel[0] = blend(coverage, colour.red, pixel[0]);
            pixel[1] = blend(coverage, colour.green, pixel[1]);
            pixel[2] = blend(coverage, colour.blue, pixel[2]);
            // Alpha is mixed like the colours, so a fully covered pixel takes the colour's alpha
            // even where the base was transparent.
            pixel[3] = blend(coverage, colour.alpha, pixel[3]);
        }
    }
}

platform::RgbaImage status_icon(models::DiskPressure pressure) {
    const auto base = base_icon_pixels();
    // Copies the base bytes into the image's own buffer, so drawing never touches the shared base.
    platform::RgbaImage icon{{base.begin(), base.end()}, kIconSide, kIconSide};
    if (pressure == models::DiskPressure::Ok) return icon;
    // Any pressure other than Warn, once Ok has returned, gets the critical colour.
    draw_pressure_disc(std::span<std::uint8_t, kIconBytes>(icon.pixels.data(), kIconBytes),
                       pressure == models::DiskPressure::Warn ? kWarnColour : kCriticalColour);
    return icon;
}

}  // namespace brindle::disk
