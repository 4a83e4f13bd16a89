/*
 * Hands out zeroed memory: requests of 1 MiB or more are rounded up to whole 2 MiB units and
 * mapped anonymously at a 2 MiB boundary with huge-page advice, while smaller ones come from
 * calloc. The `mapped_` flag set at construction tells the destructor whether to unmap or free.
 */
#include "platform/memory_block.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace brindle::platform {
namespace {

constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t round_up(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// Pages of their own starting on a huge-page boundary: a region that starts elsewhere gets
// huge pages only from the next boundary on.
void* map_aligned(std::size_t bytes) {
    // Mapping one extra huge page guarantees a 2 MiB boundary with `bytes` after it. Take 4 MiB
    // asked and a start 0.5 MiB past a boundary: 6 MiB is mapped, then 1.5 MiB in front and 0.5
    // MiB behind are unmapped.
    const std::size_t span = bytes + kHugePage;
    void* memory =
        ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<char*>(memory);
    auto* aligned =
        reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(start), kHugePage));
    if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = static_cast<std::size_t>(start + span - (aligned + bytes));
    if (tail > 0) ::munmap(aligned + bytes, tail);
    // Advice only: where the system refuses it, small pages serve.
    ::madvise(aligned, bytes, MADV_HUGEPAGE);
    return aligned;
}

}  // namespace

void advise_huge_pages(void* start, std::size_t bytes) {
    // Only whole pages inside the range are advised: the start rounds up and the end rounds down,
    // so a range holding no whole page makes no call.
    const auto page = static_cast<std::uintptr_t>(4096);
    const auto begin = round_up(reinterpret_cast<std::uintptr_t>(start), page);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), static_cast<std::size_t>(end - begin),
                  MADV_HUGEPAGE);
}

MemoryBlock::MemoryBlock(std::size_t bytes) {
    if (bytes == 0) return;
    if (bytes >= kMappedFrom) {
        // The rounded size is kept so the destructor unmaps exactly what `map_aligned` kept; 3 MiB
        // becomes 4 MiB.
        size_ = round_up(bytes, kHugePage);
        data_ = map_aligned(size_);
        mapped_ = true;
        return;
    }
    data_ = std::calloc(bytes, 1);
    if (data_ == nullptr) throw std::bad_alloc();
    size_ = bytes;
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this != &other) {
        // The old contents move into `gone`, which releases them when the if block ends.
        MemoryBlock gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

MemoryBlock::~MemoryBlock() {
    if (data_ == nullptr) return;
    if (mapped_)
        ::munmap(data_, size_);
    else
        std::free(data_);
}

}  // namespace brindle::platform
