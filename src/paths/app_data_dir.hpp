#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace brindle::paths {

// The application data directory: ".brindle" in the home directory, or ".ambervale" there when
// only that older one exists. Never creates it. Fails only without a home directory, with
// "No home directory.".
std::expected<std::filesystem::path, std::string> app_data_dir();

}  // namespace brindle::paths
