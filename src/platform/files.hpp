#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace brindle::platform {

// Creates `dir` and any missing parents with mode 0777 less the process's umask; an existing
// directory is success. The error is the system's text ("Not a directory", "File exists").
std::expected<void, std::string> create_directories(const std::filesystem::path& dir);

// The whole content of the regular file at `path` (symbolic links followed), read as bytes. The
// error is the system's text for the failed open or read, "Is a directory" for a directory and
// "Not a regular file" for anything else (a FIFO fails at once, a device is never read).
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace brindle::platform
