#pragma once

#include <filesystem>
#include <optional>

namespace brindle::platform {

// The user's home directory: `$HOME` when it is set and not empty, else the password database's
// entry for the current user; none when neither gives one. A home that is not an absolute path
// counts as none (a relative `$HOME` does not fall back to the password database). Given with
// single separators, none at the end and no "." components ("/home//u/./" is "/home/u"); links
// and ".." are left as they are.
std::optional<std::filesystem::path> home_dir();

}  // namespace brindle::platform
