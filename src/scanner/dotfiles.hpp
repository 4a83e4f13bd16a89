#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner::dotfiles {

// The Dotfiles scan: each hidden directory directly in the home directory (a real one: a
// symbolic link is none, whatever it leads to), in listing order, that is not on the keep list, not
// one of this application's own folders, not never-touch, not excluded and within the scope, is
// reported as `Review` when no installed application relates to it, or when one does and it is at
// least 366 days old. Fails only when the home cannot be listed ("read home: " and the system's
// text). Sends no events.
CategoryResult scan_dotfiles(const std::filesystem::path& home,
                             std::span<const std::string> exclude_paths, ScopeList scope);

// The same with the application folders given (tests stand in for "/Applications").
CategoryResult scan_dotfiles(const std::filesystem::path& home,
                             std::span<const std::string> exclude_paths, ScopeList scope,
                             std::span<const std::filesystem::path> application_folders);

}  // namespace brindle::scanner::dotfiles
