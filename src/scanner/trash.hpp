#pragma once

#include <filesystem>

#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner::trash {

// The Trash category: the user's Trash folder (`platform::user_trash_dir`) as one item with the
// size of its whole tree, fixed identifier "trash-folder". Nothing when the folder cannot be
// looked at (links followed), touches no scope path, or measures 0 bytes (a Trash holding only
// its empty `files/` and `info/`). No exclude list and no never-touch test apply. Never fails.
// Records where the folder led (`places::Visit`), for the moves to the Trash and its emptying.
CategoryResult scan_trash(const std::filesystem::path& home, ScopeList scope);

}  // namespace brindle::scanner::trash
