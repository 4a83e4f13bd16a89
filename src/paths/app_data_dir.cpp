#include "paths/app_data_dir.hpp"

#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "platform/home.hpp"

namespace brindle::paths {

std::span<const std::string_view> own_home_folder_names() {
    static constexpr std::string_view kNames[] = {kAppDataDirName, kLegacyAppDataDirName,
                                                  kDeleteLogDirName};
    return kNames;
}

std::expected<std::filesystem::path, std::string> app_data_dir() {
    auto home = platform::home_dir();
    if (!home) return std::unexpected(std::string("No home directory."));
    return app_data_dir_in(*home);
}

std::filesystem::path app_data_dir_in(const std::filesystem::path& home) {
    std::filesystem::path current = home / kAppDataDirName;
    if (platform::file_stat(current, true)) return current;
    std::filesystem::path legacy = home / kLegacyAppDataDirName;
    if (platform::file_stat(legacy, true)) return legacy;
    return current;
}

std::expected<platform::Fd, std::string> make_data_folder(const std::filesystem::path& data_dir,
                                                          std::string_view sub) {
    std::filesystem::path relative = data_dir.filename();
    if (!sub.empty()) relative /= sub;
    return platform::make_folder_below(data_dir.parent_path(), relative);
}

}  // namespace brindle::paths
