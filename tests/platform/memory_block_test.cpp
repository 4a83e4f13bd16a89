/*
 * Checks that a zero-byte MemoryBlock has no data, and that blocks of 1 byte, 4 KiB and 3 MiB come
 * back non-null, at least as large as asked, zero-filled and aligned for any scalar type. Moving a
 * block hands over the same pointer and contents.
 */
#include "platform/memory_block.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace brindle::platform {
namespace {

TEST(MemoryBlock, ZeroedWritableAndMovable) {
    EXPECT_EQ(MemoryBlock(0).data(), nullptr);
    // 3 << 20 is 3 MiB, the only case at or above the 1 MiB threshold checked below.
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{3} << 20}) {
        MemoryBlock block(bytes);
        ASSERT_NE(block.data(), nullptr) << bytes;
        ASSERT_GE(block.size(), bytes);
        auto* begin = static_cast<unsigned char*>(block.data());
        EXPECT_TRUE(std::all_of(begin, begin + block.size(), [](unsigned char c) {
            return c == 0;
        })) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(begin) % alignof(std::max_align_t), 0u);
        // Large blocks start on a 2 MiB boundary, where huge pages can back them whole.
        if (bytes >= (std::size_t{1} << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(begin) % (std::size_t{2} << 20), 0u);
        }
        // Fills the block with 0xAB so the later check shows the bytes travelled with the move,
        // not a fresh zeroed block.
        std::memset(begin, 0xAB, block.size());

        MemoryBlock moved(std::move(block));
        EXPECT_EQ(block.data(), nullptr);  // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(moved.data(), begin);
        EXPECT_EQ(begin[moved.size() - 1], 0xAB);
        MemoryBlock other(16);
        // Move assignment replaces the 16-byte block with the moved one, so other ends up with the
        // original pointer.
        other = std::move(moved);
        EXPECT_EQ(other.data(), begin);
    }
}

}  // namespace
}  // namespace brindle::platform
