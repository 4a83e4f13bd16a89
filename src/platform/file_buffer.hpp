#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brindle::platform {

// A regular file's content (a large one in pages of its own), followed by zero bytes, for parsers
// that read a little past the end of their input (simdjson). A parser that moves forward only can
// hand back the pages it has passed (`release_before`), so that a large document and what is built
// from it are never both held whole. Move-only.
class FileBuffer {
  public:
    FileBuffer() = default;
    FileBuffer(FileBuffer&& other) noexcept;
    FileBuffer& operator=(FileBuffer&& other) noexcept;
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    ~FileBuffer();

    // The content, followed in memory by at least the padding asked for, all zero.
    std::string_view text() const { return {data_, size_}; }
    // Bytes readable from `text().data()`: the content and the padding.
    std::size_t capacity() const { return capacity_; }

    // Returns to the system the whole pages that lie before `position` (a pointer into `text()`),
    // for a buffer of pages of its own; a small file's buffer is kept whole. What was handed back
    // must not be read again.
    void release_before(const char* position);

  private:
    friend std::expected<FileBuffer, std::string> read_file_padded(const std::filesystem::path&,
                                                                   std::size_t, std::uint64_t);
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t mapped_ = 0;  // 0 for a buffer on the heap
    std::size_t released_ = 0;
};

// The content of the regular file at `path` (links followed) with `padding` zero bytes after
// it. Errors: the system's text for a failed open or read, "Not a regular file" for anything
// else (a FIFO would block, a device never end), "File too large" above `max_size` bytes.
std::expected<FileBuffer, std::string> read_file_padded(const std::filesystem::path& path,
                                                        std::size_t padding,
                                                        std::uint64_t max_size);

}  // namespace brindle::platform
