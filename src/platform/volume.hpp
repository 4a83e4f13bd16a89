#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace brindle::platform {

// The block counts of a mounted volume, as the system reports them.
struct VolumeBlocks {
    std::uint64_t total_blocks = 0;
    // The blocks an ordinary (unprivileged) user may still fill.
    std::uint64_t available_blocks = 0;
    // The unit the counts are in; 0 when the system gives none.
    std::uint64_t fragment_size = 0;
    // The preferred transfer size, which older systems report as the unit instead.
    std::uint64_t block_size = 0;
};

// The counts of the volume that holds `path`; none when the system cannot say.
// Requires: `path` holds no NUL byte.
std::optional<VolumeBlocks> volume_blocks(const std::filesystem::path& path);

}  // namespace brindle::platform
