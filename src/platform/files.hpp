#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace brindle::platform {

// Creates `dir` and any missing parents with mode 0777 less the process's umask; an existing
// directory is success. The error is the system's text ("Not a directory", "File exists").
std::expected<void, std::string> create_directories(const std::filesystem::path& dir);

// The whole content of the file at `path`, read as bytes. The error is the system's text for the
// failed open or read ("Is a directory" for a directory).
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// `read_file` for another program's file, which may be anything: only a regular file (links
// followed) is read. Anything else fails with "Not a regular file" without being read, so a pipe
// or a device put in the file's place cannot hold the caller; the test is made on the opened
// file, so nothing swapped in meanwhile gets past it.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace brindle::platform
