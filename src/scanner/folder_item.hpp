#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "scanner/scope.hpp"

namespace brindle::scanner {

// The size of a folder that the Trash and Downloads scanners report whole: none when its
// metadata (links followed) cannot be read, when a scope is given and the folder touches none of
// its paths, or when the tree measures 0 bytes. Measured afresh, with no index and no cancel.
std::optional<std::uint64_t> whole_folder_size(const std::filesystem::path& folder,
                                               ScopeList scope);

}  // namespace brindle::scanner
