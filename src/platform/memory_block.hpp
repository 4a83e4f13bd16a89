#pragma once

#include <cstddef>

namespace brindle::platform {

// A block of zeroed memory for a large table or a file read whole. Blocks of a megabyte or more get
// pages of their own, aligned and advised for huge pages, so that tens of megabytes fault in 2 MiB
// at a time and pages never touched cost nothing; smaller ones come from the heap. Move-only.
class MemoryBlock {
  public:
    MemoryBlock() = default;
    // At least `bytes` bytes, all zero; none for 0. Throws std::bad_alloc when the system has
    // no memory to give.
    explicit MemoryBlock(std::size_t bytes);
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;
    ~MemoryBlock();

    // The block's first byte, suitably aligned for any object; null when empty.
    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Whether the block has pages of its own, which can be handed back one by one.
    bool mapped() const { return mapped_; }

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

// Advises huge pages for the whole pages within [start, start + bytes), memory a library
// allocated and has not touched yet. Advice only: nothing changes where it is refused.
void advise_huge_pages(void* start, std::size_t bytes);

}  // namespace brindle::platform
