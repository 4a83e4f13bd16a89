#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace brindle::platform {

// The kind of a file system entry.
enum class FileType : std::uint8_t { Regular, Directory, Symlink, Other };

// The metadata the system needs of an entry.
struct FileStat {
    FileType type = FileType::Other;
    std::uint64_t size = 0;        // length in bytes (apparent size)
    std::int64_t mtime_sec = 0;    // modification time, whole seconds since the epoch (floored)
    std::uint32_t mtime_nsec = 0;  // and the nanoseconds within that second
    // The status change time (content, name, links, owner or mode changed), in nanoseconds
    // since the epoch: the system sets it, and no call can set it back.
    std::int64_t ctime_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The metadata of `path`, following a final symbolic link when `follow_links`; the error is the
// system's text for the failure ("No such file or directory", "Invalid argument" for a path
// holding a NUL byte).
std::expected<FileStat, std::string> file_stat(const std::filesystem::path& path,
                                               bool follow_links);
std::expected<FileStat, std::string> file_stat(const char* path, bool follow_links);
// The metadata of the entry `name` of the open directory `dir_fd`, never following a final
// symbolic link; the error as `file_stat`'s.
std::expected<FileStat, std::string> entry_stat(int dir_fd, const std::string& name);

// Whether nothing is at `path`, not even a dangling link: its metadata cannot be read because a
// component does not exist or is not a folder (ENOENT, ENOTDIR). Any other failure (a folder
// that cannot be searched) is not taken to mean it is gone.
bool is_missing(const std::filesystem::path& path);
// `is_missing` of a path text that holds no NUL byte, with no copy made.
bool is_missing(const char* path);

// The absolute path with every symbolic link, "." and ".." resolved by the file system; none
// when any step fails (missing path, unreadable component, a NUL byte in it), `errno` then
// telling why.
std::optional<std::filesystem::path> real_path(const std::filesystem::path& path);

// The system's text for an errno value.
std::string error_text(int errnum);

// `error_text` followed by " (os error N)": the form the interface reads the error number from
// ("Device or resource busy (os error 16)").
std::string os_error_text(int errnum);

}  // namespace brindle::platform
