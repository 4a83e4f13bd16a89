#pragma once

#include <filesystem>

namespace brindle::platform {

// The user's Trash folder for `home` (the freedesktop.org Trash, holding `files/` and `info/`):
// `$XDG_DATA_HOME/Trash` when XDG_DATA_HOME is set to an absolute path, else
// `home/.local/share/Trash`. A relative or empty XDG_DATA_HOME is ignored. Touches no file.
std::filesystem::path user_trash_dir(const std::filesystem::path& home);

}  // namespace brindle::platform
