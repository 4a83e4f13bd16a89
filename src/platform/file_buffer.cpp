#include "platform/file_buffer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "platform/file_stat.hpp"
#include "platform/files.hpp"

namespace brindle::platform {
namespace {

std::size_t page_size() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : memory_(std::move(other.memory_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      released_(std::exchange(other.released_, 0)) {}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
    if (this != &other) {
        memory_ = std::move(other.memory_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        released_ = std::exchange(other.released_, 0);
    }
    return *this;
}

void FileBuffer::release_before(const char* position) {
    if (data_ == nullptr || !memory_.mapped() || position <= data_) return;
    const auto offset = std::min(static_cast<std::size_t>(position - data_), size_);
    const std::size_t end = offset / page_size() * page_size();
    if (end <= released_) return;
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

std::expected<FileBuffer, std::string> read_file_padded(const std::filesystem::path& path,
                                                        std::size_t padding,
                                                        std::uint64_t max_size) {
    auto file = open_for_reading(path);
    if (!file) return std::unexpected(std::move(file.error()));
    const std::uint64_t size = file->size();
    if (size > max_size) return std::unexpected(error_text(EFBIG));
    FileBuffer buffer;
    // One more byte than the size, so that a file grown since it was opened shows as grown.
    const std::size_t wanted = static_cast<std::size_t>(size) + 1;
    // A small file's buffer comes from the heap: a mapping of its own costs a system call on
    // each end, and unmapping flushes the TLB of every processor the program ran on. A large
    // one is advised for huge pages, which spare the read a fault for every 4 KiB.
    try {
        buffer.memory_ = MemoryBlock(wanted + padding);
    } catch (const std::bad_alloc&) {
        return std::unexpected(error_text(ENOMEM));
    }
    buffer.data_ = static_cast<char*>(buffer.memory_.data());
    auto read = file->read_up_to(buffer.data_, wanted);
    if (!read) return std::unexpected(std::move(read.error()));
    if (*read == wanted) return std::unexpected(std::string("File changed while read"));
    buffer.size_ = *read;
    buffer.capacity_ = buffer.memory_.size();
    return buffer;
}

}  // namespace brindle::platform
