#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/atomic_file.hpp"

namespace brindle::platform {

// Creates `dir` and any missing parents with mode 0777 less the process's umask; an existing
// directory is success. The error is the system's text ("Not a directory", "File exists").
std::expected<void, std::string> create_directories(const std::filesystem::path& dir);

// The whole content of the file at `path` (symbolic links followed), read as bytes. The error is
// the system's text for the failed open or read ("Is a directory" for a directory), or "Not a
// regular file" for a pipe, socket or device, which is never read: a pipe would wait for a
// writer, a device never end.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Appends `bytes` to the end of the file at `path`, creating the file (mode 0666 less the umask)
// when missing. A failure names the step: `Open` when the file cannot be opened, `Write`
// when the bytes cannot all be written; a failed write cuts the file back to its old length, so
// no partial record is left behind for the next append to run into. Holds the process's writer
// guard throughout, so the process never ends in the middle of an append.
std::expected<void, WriteFailure> append_file(const std::filesystem::path& path,
                                              std::string_view bytes);

}  // namespace brindle::platform
