#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace brindle::e2e {

// The marker the harness writes into the folder it makes for a run.
inline constexpr const char* kRootMarker = ".brindle-e2e-root";

// Where a run of the host lives: a folder the harness made directly under the system's
// temporary folder, holding the home, the XDG folders and the stand-in tools.
struct HarnessRoot {
    std::filesystem::path root;
    std::filesystem::path home;
};

// Checks that this process runs in a world the harness built, so that nothing the back end
// scans, deletes, moves to the Trash or runs belongs to the user: HOME is `ROOT/home`, ROOT a
// folder directly under the temporary folder (TMPDIR, else /tmp) holding `kRootMarker`;
// XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_STATE_HOME lie inside ROOT (the
// Trash with them); the first entry of PATH is `ROOT/bin` and holds the stand-ins for `gio`,
// `ps`, `mdls` and `ioreg`; SHELL is a program in `ROOT/bin`; the session bus is a socket
// inside ROOT (none the user's desktop answers on). The first rule broken is the error.
std::expected<HarnessRoot, std::string> check_harness_environment();

}  // namespace brindle::e2e
