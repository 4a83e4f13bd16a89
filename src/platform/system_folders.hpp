#pragma once

#include <string_view>

namespace brindle::platform {

// Whether `path` is, or lies under, one of the system's own top-level folders, which deletion
// never touches: /boot, /dev, /etc, /lib, /lib32, /lib64, /libx32, /opt, /proc, /run, /srv,
// /sys, /usr, /var and /snap, compared component by component ("/usr2" is not among them).
// Looks at the text alone.
bool is_system_folder_path(std::string_view path);

}  // namespace brindle::platform
