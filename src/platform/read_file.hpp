#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace brindle::platform {

// The whole content of the file at `path` (links followed), read to its end as raw bytes. The
// error is the system's text for the failing open or read ("Is a directory").
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace brindle::platform
