#include "paths/app_data_dir.hpp"

#include "platform/file_stat.hpp"
#include "platform/home.hpp"

namespace brindle::paths {

std::expected<std::filesystem::path, std::string> app_data_dir() {
    auto home = platform::home_dir();
    if (!home) return std::unexpected(std::string("No home directory."));
    std::filesystem::path current = *home / ".brindle";
    if (platform::file_stat(current, true)) return current;
    std::filesystem::path legacy = *home / ".ambervale";
    if (platform::file_stat(legacy, true)) return legacy;
    return current;
}

}  // namespace brindle::paths
