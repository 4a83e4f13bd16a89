#include "platform/file_buffer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_stat.hpp"

namespace brindle::platform {
namespace {

std::size_t page_size() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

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
    if (data_ != nullptr) ::munmap(data_, mapped_);
}

void FileBuffer::release_before(const char* position) {
    if (data_ == nullptr || position <= data_) return;
    const auto offset = std::min(static_cast<std::size_t>(position - data_), size_);
    const std::size_t end = offset / page_size() * page_size();
    if (end <= released_) return;
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

std::expected<FileBuffer, std::string> read_file_padded(const std::filesystem::path& path,
                                                        std::size_t padding,
                                                        std::uint64_t max_size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(error_text(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("Not a regular file"));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > max_size) {
        ::close(fd);
        return std::unexpected(error_text(EFBIG));
    }
    FileBuffer buffer;
    // One more byte than the size, so that a file grown since the `fstat` shows as grown.
    const std::size_t wanted = static_cast<std::size_t>(size) + 1;
    buffer.mapped_ = (wanted + padding + page_size() - 1) / page_size() * page_size();
    void* memory =
        ::mmap(nullptr, buffer.mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(error_text(error));
    }
    buffer.data_ = static_cast<char*>(memory);
    // Large pages spare the read a fault for every 4 KiB (it is advice: refused, nothing changes).
    ::madvise(memory, buffer.mapped_, MADV_HUGEPAGE);
    std::size_t read = 0;
    while (read < wanted) {
        const ssize_t n = ::read(fd, buffer.data_ + read, wanted - read);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(error_text(error));
        }
        if (n == 0) break;
        read += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (read == wanted) return std::unexpected(std::string("File changed while read"));
    buffer.size_ = read;
    buffer.capacity_ = buffer.mapped_;
    return buffer;
}

}  // namespace brindle::platform
