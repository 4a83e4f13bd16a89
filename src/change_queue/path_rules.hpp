#pragma once

// The path rules the file-system watch, the delete suppression and the drain share. Pure
// functions of their arguments, save for the file system (canonical forms) and the home folder
// (the user's Trash); safe on any thread.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "models/enums.hpp"

namespace brindle::change_queue {

// The categories a change at `path` can affect, each once, in this order: DevCache (a component
// is exactly one of the dev-cache folder names), SystemCache, Backups, AppSupport,
// DeveloperTools, DevStores, Browser, DormantApps (plain case-sensitive substrings of the lossy
// text, backslashes kept), Dotfiles (the last component is valid UTF-8 and starts with "."),
// Downloads, and Trash (the path is the user's Trash folder for the current home, or under it).
// Never LargeFiles. An ancestor of a path may yield fewer categories than the path itself.
std::vector<models::Category> categories_for_path(const std::filesystem::path& path);

// Whether the path lies in the application's own folders: its text (lossy, backslashes turned
// to "/") holds "/.brindle", "/.ambervale", "/.config/brindle" or "/.config/ambervale" anywhere.
bool is_ignored_watch_path(const std::filesystem::path& path);

// The roots a deletion of `paths` keeps the watch away from: each path and its parent folder,
// made canonical where they exist, reduced by `change_queue::ancestor_roots`. A path that no
// longer exists keeps its given form; a relative path of one component adds no parent.
std::vector<std::filesystem::path> suppression_roots(std::span<const std::string> paths);

}  // namespace brindle::change_queue
