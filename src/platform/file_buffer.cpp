#include "platform/file_buffer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_stat.hpp"
#include "platform/files.hpp"

namespace brindle::platform {
namespace {

std::size_t page_size() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Below this a file is read into the heap: a mapping of its own costs a system call on each end,
// and unmapping flushes the TLB of every processor the program ran on.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

}  // namespace

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      released_(std::exchange(other.released_, 0)) {}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
    if (this != &other) {
        FileBuffer gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
        released_ = std::exchange(other.released_, 0);
    }
    return *this;
}

FileBuffer::~FileBuffer() {
    if (data_ == nullptr) return;
    if (mapped_ != 0)
        ::munmap(data_, mapped_);
    else
        delete[] data_;
}

void FileBuffer::release_before(const char* position) {
    if (data_ == nullptr || mapped_ == 0 || position <= data_) return;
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
    const std::size_t capacity = (wanted + padding + page_size() - 1) / page_size() * page_size();
    if (capacity < kMappedFrom) {
        buffer.data_ = new char[capacity]();
    } else {
        void* memory =
            ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return std::unexpected(error_text(errno));
        buffer.data_ = static_cast<char*>(memory);
        buffer.mapped_ = capacity;
        // Large pages spare the read a fault for every 4 KiB (it is advice: refused, nothing
        // changes).
        ::madvise(memory, capacity, MADV_HUGEPAGE);
    }
    auto read = file->read_up_to(buffer.data_, wanted);
    if (!read) return std::unexpected(std::move(read.error()));
    if (*read == wanted) return std::unexpected(std::string("File changed while read"));
    buffer.size_ = *read;
    buffer.capacity_ = capacity;
    return buffer;
}

}  // namespace brindle::platform
