#pragma once

#include <filesystem>
#include <vector>

namespace brindle::scanner::app_bundles {

// The folders that hold the installed applications, in the order they are searched:
// "/Applications", then "Applications" in the home directory.
std::vector<std::filesystem::path> application_folders(const std::filesystem::path& home);

// The direct entries of `folder` whose extension is exactly "app" (case-sensitive; a name that is
// only ".app" has none), in the listing's order. Nothing checks that an entry is a directory.
// A folder that cannot be listed gives none; entries that cannot be read are skipped.
std::vector<std::filesystem::path> bundles_in(const std::filesystem::path& folder);

}  // namespace brindle::scanner::app_bundles
