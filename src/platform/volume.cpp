/*
 * Wraps statvfs for the volume that holds a path, retrying while a signal interrupts the call and
 * returning none on any other failure.
 */
#include "platform/volume.hpp"

#include <sys/statvfs.h>

#include <cerrno>

namespace brindle::platform {

std::optional<VolumeBlocks> volume_blocks(const std::filesystem::path& path) {
    struct statvfs record {};
    int result = 0;
    do {
        result = ::statvfs(path.c_str(), &record);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::nullopt;
    // The counts are passed on unscaled, in the units the system reports.
    return VolumeBlocks{.total_blocks = record.f_blocks,
                        .available_blocks = record.f_bavail,
                        .fragment_size = record.f_frsize,
                        .block_size = record.f_bsize};
}

}  // namespace brindle::platform
