#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/atomic_file.hpp"
#include "platform/fd.hpp"

namespace brindle::platform {

// Creates `dir` and any missing parents with mode 0777 less the process's umask; an existing
// directory is success. The error is the system's text ("Not a directory", "File exists").
std::expected<void, std::string> create_directories(const std::filesystem::path& dir);

// Opens the folder `relative` below `base` for writing files of the application's own into it:
// `base` is made with its parents when missing (`create_directories`) and reached as the system
// resolves it; each component of `relative` is made when missing (mode 0777 less the umask) and
// opened without following a symbolic link, so nothing is ever made or written through a link
// in its place. The error is the system's text: "Too many levels of symbolic links" for a link
// there, "Not a directory" for a file, "Invalid argument" for a component that is "..".
std::expected<Fd, std::string> make_folder_below(const std::filesystem::path& base,
                                                 const std::filesystem::path& relative);

// A file opened for reading by `open_for_reading`; closes it when it goes. Move-only.
class ReadableFile {
  public:
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ~ReadableFile();

    // The size the file had when it was opened.
    std::uint64_t size() const { return size_; }
    // Reads into `dest` until `capacity` bytes are read or the file ends, and returns how many
    // were read; an interrupted read is retried. The error is the system's text.
    std::expected<std::size_t, std::string> read_up_to(char* dest, std::size_t capacity);

  private:
    friend struct ReadableFileOpener;
    ReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Opens the file at `path` (symbolic links followed) for reading, without ever waiting on it.
// The error is the system's text for a failed open, or "Not a regular file" for anything but a
// regular file (or a directory, when `directory_ok`): a pipe would wait for a writer, a device
// never end.
std::expected<ReadableFile, std::string> open_for_reading(const std::filesystem::path& path,
                                                          bool directory_ok = false);

// The whole content of the file at `path` (symbolic links followed), read as bytes. The error is
// the system's text for the failed open or read ("Is a directory" for a directory), or "Not a
// regular file" for a pipe, socket or device, which is never read: a pipe would wait for a
// writer, a device never end. A file of more than `max_bytes` is refused with "File too large"
// before its content is read, and so is one that grows past it while read.
std::expected<std::string, std::string> read_file(
    const std::filesystem::path& path,
    std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// `read_file` of a file that something else may stand in place of: none when what is at `path`
// (links followed) is not a regular file (a folder, a pipe, a socket, a device), as told by the
// opened descriptor, which is never waited on, or by an open refused for a socket (ENXIO). The
// errors are `read_file`'s otherwise.
std::expected<std::optional<std::string>, std::string> read_regular_file(
    const std::filesystem::path& path,
    std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// `read_file` of the entry `name` of the open folder `dir_fd`, never through a symbolic link
// there ("Too many levels of symbolic links") and never waiting on it.
std::expected<std::string, std::string> read_file_at(const Fd& dir, const std::string& name);

// Appends `bytes` to the end of the regular file at `path` (opened with O_APPEND, never through
// a symbolic link at `path` and never waiting: a pipe, device or socket there fails at `Open`
// with "Not a regular file"), creating the file (mode 0666 less the umask) when missing. Appends of
// the whole process go one at a time, short writes retried inside, so the bytes of one call are
// never interleaved with another's. A failure names the step: `Open` when the file cannot be
// opened, `Write` when the bytes cannot all be written; a failed write cuts the file back to its
// old length, so no partial record is left behind for the next append to run into. Holds the
// process's writer guard throughout, so the process never ends in the middle of an append.
std::expected<void, WriteFailure> append_file(const std::filesystem::path& path,
                                              std::string_view bytes);

// `append_file` of a record that ends in a line feed, as a line of its own: when the file does
// not end in a line feed (a record cut short by a crash), one is written first, in the same
// write, so the new record is never glued to the cut one.
std::expected<void, WriteFailure> append_line(const std::filesystem::path& path,
                                              std::string_view line);

// `append_line` to the entry `name` of the open folder `dir`, which no link on the way to the
// folder can redirect.
std::expected<void, WriteFailure> append_line(const Fd& dir, const std::string& name,
                                              std::string_view line);

}  // namespace brindle::platform
