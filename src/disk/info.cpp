/*
 * Measures the volume that holds the home directory. disk_info_impl gives the real home and volume
 * reader to disk_info_at. disk_info_at rejects a missing home, a non-UTF-8 path, a path with NUL
 * or a failed read, each with its fixed text. Otherwise it passes the block counts to
 * disk_info_of, which turns them into saturating byte counts and grades them with disk_pressure.
 */
#include "disk/info.hpp"

#include <limits>

#include "platform/home.hpp"
#include "text/lossy.hpp"

namespace brindle::disk {
namespace {

// Binary units: 5 GiB is 5,368,709,120 bytes, and the large-volume bound is 2^40 bytes.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kCriticalBelow = 5 * kGiB;
constexpr std::uint64_t kWarnBelow = 15 * kGiB;
constexpr std::uint64_t kLargeVolumeAbove = std::uint64_t{1} << 40;
constexpr double kCriticalShareBelow = 0.05;
constexpr double kOkShareFrom = 0.10;

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    // The builtin reports whether the full product overflowed. On overflow the result sticks at
    // the maximum rather than wrapping.
    if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::uint64_t>::max();
    return product;
}

}  // namespace

models::DiskPressure disk_pressure(std::uint64_t total_bytes, std::uint64_t available_bytes) {
    using models::DiskPressure;
    // Checked first so that the share below never divides by zero.
    if (total_bytes == 0) return DiskPressure::Ok;
    if (available_bytes < kCriticalBelow) return DiskPressure::Critical;
    // The bound is strict, so a volume of exactly 1 TiB takes the share path. For example, a 2 TiB
    // volume with 10 GiB free is Warn, since 10 GiB is at least 5 GiB but under 15 GiB.
    if (total_bytes > kLargeVolumeAbove)
        return available_bytes >= kWarnBelow ? DiskPressure::Ok : DiskPressure::Warn;
    // For example, 100 GiB total with 8 GiB free gives a share of 0.08, which is Warn. 200 GiB
    // with 16 GiB free is also 0.08 and Warn. 500 GiB with 60 GiB free gives 0.12, which is Ok.
    const double share = static_cast<double>(available_bytes) / static_cast<double>(total_bytes);
    if (share < kCriticalShareBelow) return DiskPressure::Critical;
    if (available_bytes < kWarnBelow) return DiskPressure::Warn;
    if (share >= kOkShareFrom) return DiskPressure::Ok;
    return DiskPressure::Warn;
}

models::DiskInfo disk_info_of(const platform::VolumeBlocks& blocks) {
    // A fragment size of zero falls back to the block size.
    const std::uint64_t unit = blocks.fragment_size != 0 ? blocks.fragment_size : blocks.block_size;
    models::DiskInfo info;
    info.total_bytes = saturating_product(blocks.total_blocks, unit);
    info.available_bytes = saturating_product(blocks.available_blocks, unit);
    // Guards the unsigned subtraction from wrapping when available exceeds total.
    info.used_bytes =
        info.available_bytes > info.total_bytes ? 0 : info.total_bytes - info.available_bytes;
    info.pressure = disk_pressure(info.total_bytes, info.available_bytes);
    return info;
}

std::expected<models::DiskInfo, std::string> disk_info_at(
    const std::optional<std::filesystem::path>& home, const VolumeReader& read) {
    // The checks run in this order, and the reader is called only once all three pass.
    if (!home) return std::unexpected(std::string(kNoHomeText));
    const std::string& native = home->native();
    if (!text::is_valid_utf8(native)) return std::unexpected(std::string(kHomeNotUtf8Text));
    if (native.find('\0') != std::string::npos)
        return std::unexpected(std::string(kHomeHasNulText));
    auto blocks = read(*home);
    // An empty optional from the reader becomes the statfs text.
    if (!blocks) return std::unexpected(std::string(kStatfsFailedText));
    return disk_info_of(*blocks);
}

std::expected<models::DiskInfo, std::string> disk_info_impl() {
    return disk_info_at(platform::home_dir(), platform::volume_blocks);
}

}  // namespace brindle::disk
