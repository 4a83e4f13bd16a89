/*
 * Checks that volume_blocks gives plausible counts for an existing temporary folder and gives
 * nothing for a path that does not exist.
 */
#include "platform/volume.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

TEST(VolumeBlocks, CountsTheVolumeOfAnExistingPathOnly) {
    testing::TempDir dir;
    auto blocks = volume_blocks(dir.path());
    ASSERT_TRUE(blocks.has_value());
    EXPECT_GT(blocks->total_blocks, 0u);
    EXPECT_LE(blocks->available_blocks, blocks->total_blocks);
    // Either size alone may be zero, but not both.
    EXPECT_GT(blocks->fragment_size + blocks->block_size, 0u);
    EXPECT_FALSE(volume_blocks(dir / "missing").has_value());
}

}  // namespace
}  // namespace brindle::platform
