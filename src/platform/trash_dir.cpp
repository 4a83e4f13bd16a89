/*
 * Picks the user's Trash folder from XDG_DATA_HOME when it holds an absolute path, else from the
 * home's `.local/share/Trash`.
 */
#include "platform/trash_dir.hpp"

#include "platform/env.hpp"

namespace brindle::platform {

std::filesystem::path user_trash_dir(const std::filesystem::path& home) {
    if (auto data_home = env_value("XDG_DATA_HOME"); data_home && !data_home->empty()) {
        std::filesystem::path base(*data_home);
        if (base.is_absolute()) return base / "Trash";
    }
    return home / ".local" / "share" / "Trash";
}

}  // namespace brindle::platform
