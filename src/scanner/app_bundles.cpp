#include "scanner/app_bundles.hpp"

#include "platform/dir_listing.hpp"

namespace brindle::scanner::app_bundles {

std::vector<std::filesystem::path> application_folders(const std::filesystem::path& home) {
    return {std::filesystem::path("/Applications"), home / "Applications"};
}

std::vector<std::filesystem::path> bundles_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> bundles;
    (void)platform::for_each_child(folder, [&](const platform::WalkEntry& entry, bool, auto&) {
        std::filesystem::path path(entry.path);
        if (path.extension() == ".app") bundles.push_back(std::move(path));
    });
    return bundles;
}

}  // namespace brindle::scanner::app_bundles
