#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner::developer {

// The DeveloperTools scan: each subfolder (links followed) of Xcode's DerivedData, Archives,
// iOS DeviceSupport and CoreSimulator's Devices, in that order and in listing order within each,
// then Docker Desktop's container folder as one item. A location that is missing is skipped; one
// that exists but cannot be listed fails the whole scan ("read DerivedData: ", "read Archives: ",
// "read DeviceSupport: ", "read Simulators: " and the system's text), whatever the scope.
// Subfolders that are never-touch, excluded or outside the scope are passed over. Sizes are
// measured afresh, with no minimum.
CategoryResult scan_developer(const std::filesystem::path& home,
                              std::span<const std::string> exclude_paths, ScopeList scope);

}  // namespace brindle::scanner::developer
