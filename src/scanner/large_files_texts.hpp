#pragma once

#include <string_view>

namespace brindle::scanner::large_files {

// The description of the installers and archives that the large-files scan finds directly in
// the Downloads folder, which tells those items apart from the walk's (the results store's
// scoped merge and the walk's carry-over both rely on it).
inline constexpr std::string_view kDownloadsPassDescription =
    "Large installer/archive in Downloads (>100MB, >90 days old).";

}  // namespace brindle::scanner::large_files
