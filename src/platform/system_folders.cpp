#include "platform/system_folders.hpp"

#include <array>

#include "paths/components.hpp"

namespace brindle::platform {

bool is_system_folder_path(std::string_view path) {
    static constexpr std::array<std::string_view, 15> kFolders = {
        "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt",
        "/proc", "/run", "/srv", "/sys", "/usr",   "/var",   "/snap",
    };
    for (const std::string_view folder : kFolders) {
        if (paths::is_within(path, folder)) return true;
    }
    return false;
}

}  // namespace brindle::platform
