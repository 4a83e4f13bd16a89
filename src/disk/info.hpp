#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "models/disk.hpp"
#include "platform/volume.hpp"

namespace brindle::disk {

inline constexpr std::string_view kNoHomeText = "No home directory.";
inline constexpr std::string_view kHomeNotUtf8Text = "Home path is not valid UTF-8.";
inline constexpr std::string_view kHomeHasNulText = "Home path contains NUL.";
inline constexpr std::string_view kStatfsFailedText = "statfs failed (disk info unavailable).";

// Reads the block counts of the volume holding a path; `platform::volume_blocks` in the
// application, a stand-in in tests.
using VolumeReader =
    std::function<std::optional<platform::VolumeBlocks>(const std::filesystem::path&)>;

// The capacity and pressure of the volume that holds the user's home directory, or one of the
// four texts above. Blocking (one system call); safe on any thread.
std::expected<models::DiskInfo, std::string> disk_info_impl();

// `disk_info_impl` for a given home (none: there is no home) and reader.
std::expected<models::DiskInfo, std::string> disk_info_at(
    const std::optional<std::filesystem::path>& home, const VolumeReader& read);

// The record for the counts: total and available bytes in the volume's fundamental unit (the
// transfer size when the volume gives no fundamental unit), each product stopping at 2^64 − 1,
// used bytes the difference stopping at 0, and the pressure of the two.
models::DiskInfo disk_info_of(const platform::VolumeBlocks& blocks);

// How short the free space is: 0 total is ok; under 5 GiB available is critical; above 1 TiB
// total only 15 GiB available counts; otherwise an available share under 5 % is critical, under
// 15 GiB warn, from 10 % ok, and warn in between.
models::DiskPressure disk_pressure(std::uint64_t total_bytes, std::uint64_t available_bytes);

}  // namespace brindle::disk
