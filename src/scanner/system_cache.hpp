#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner::system_cache {

// The lower-case names of the running programs.
using RunningNames = std::set<std::string, std::less<>>;

// The names in `ps -axo comm=` output: each line (a carriage return before its line feed
// dropped) trimmed of Unicode white space, then the part after its last "/", lower-cased; empty
// parts add nothing.
RunningNames parse_process_list(std::string_view ps_output);

// The running programs' names from one run of `ps -axo comm=` through the process runner; its
// exit status and standard error are ignored. None when `ps` cannot be started.
RunningNames running_program_names();

// Whether `name` (trimmed, lower-cased, a ".savedstate" ending set aside) seems to belong to a
// running program: it equals a running name of at least 2 bytes, or its part after the last "."
// is at least 4 bytes long and equals a running name.
bool name_looks_running(std::string_view name, const RunningNames& running);

// The SystemCache scan: the directories (links followed) of Library/Caches, the entries of
// Library/Logs at least 30 whole days old, and the entries of Library/Saved Application State,
// in that order and in listing order within each, leaving out what is never-touch, excluded,
// outside the scope or named after a running program (`ps` runs once per scan). A missing root
// adds nothing; one that exists but cannot be listed fails the whole scan ("Caches: ", "Logs: ",
// "Saved state: " and the system's text). Sizes are measured afresh; 0 is reported too.
CategoryResult scan_system_cache(const std::filesystem::path& home,
                                 std::span<const std::string> exclude_paths, ScopeList scope);

}  // namespace brindle::scanner::system_cache
