/*
 * Checks that the environment points into the folder tree the harness made, and returns the root
 * and home or the first rule broken, as text. canonical_env resolves each path variable through
 * the filesystem, so symlinks and dot segments cannot make a folder seem to lie inside ROOT.
 * inside then compares whole path components rather than string prefixes.
 */
#include "e2e/host/harness_env.hpp"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/env.hpp"

namespace brindle::e2e {

namespace fs = std::filesystem;

namespace {

// The variable's value as a path that exists, made canonical; the error names the variable.
std::expected<fs::path, std::string> canonical_env(const std::string& name) {
    const auto value = platform::env_value(name);
    // Unset and empty are both rejected, and relative paths are refused before canonical could
    // resolve them against the working directory.
    if (!value || value->empty()) return std::unexpected(name + " is not set");
    const fs::path path(*value);
    if (!path.is_absolute()) return std::unexpected(name + " is not an absolute path");
    std::error_code error;
    // canonical fails for a path that does not exist, and the error's message is appended to the
    // variable's name.
    fs::path canonical = fs::canonical(path, error);
    if (error) return std::unexpected(name + ": " + error.message());
    return canonical;
}

// Whether `path` is `root` or lies below it; both canonical.
bool inside(const fs::path& path, const fs::path& root) {
    // Component-wise: /tmp/r against /tmp/rx differs at "r" versus "rx", so it is not inside; a
    // path shorter than root leaves root unfinished and fails.
    auto mismatch = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return mismatch.first == root.end();
}

std::expected<void, std::string> check_program(const fs::path& path) {
    // Both tests are needed: a directory can pass the X_OK check yet is not a regular file.
    if (::access(path.c_str(), X_OK) != 0 || !fs::is_regular_file(path))
        return std::unexpected(path.string() + " is not an executable file");
    return {};
}

}  // namespace

std::expected<HarnessRoot, std::string> check_harness_environment() {
    auto home = canonical_env("HOME");
    if (!home) return std::unexpected(home.error());
    // ROOT comes from the canonical home, so it is itself resolved.
    const fs::path root = home->parent_path();
    if (home->filename() != "home") return std::unexpected("HOME is not ROOT/home");

    std::error_code error;
    // The temporary folder is made canonical too, so comparing it with the canonical root does not
    // fail over a symlinked spelling.
    const fs::path temp = fs::canonical(fs::temp_directory_path(error), error);
    if (error) return std::unexpected("no temporary folder: " + error.message());
    if (root.parent_path() != temp)
        return std::unexpected("HOME's folder " + root.string() + " is not directly under " +
                               temp.string());
    const fs::path marker = root / kRootMarker;
    // symlink_status makes a symlink named like the marker fail the check.
    if (!fs::is_regular_file(fs::symlink_status(marker)))
        return std::unexpected(root.string() + " holds no " + kRootMarker +
                               ": the harness did not make it");

    for (const char* name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        auto dir = canonical_env(name);
        if (!dir) return std::unexpected(dir.error());
        // Equal to ROOT is refused: each XDG folder must lie strictly below it.
        if (!inside(*dir, root) || *dir == root)
            return std::unexpected(std::string(name) + " is not inside " + root.string());
    }

    const fs::path bin = root / "bin";
    const std::string path_list = platform::env_value("PATH").value_or("");
    // With no colon, find gives npos and substr takes the whole value; the entry must match bin's
    // canonical spelling exactly.
    if (path_list.substr(0, path_list.find(':')) != bin.string())
        return std::unexpected("the first entry of PATH is not " + bin.string());
    for (const char* tool : {"gio", "ps", "mdls", "ioreg"}) {
        if (auto found = check_program(bin / tool); !found) return std::unexpected(found.error());
    }
    // SHELL is resolved first, so a link in bin that points elsewhere fails the parent check.
    auto shell = canonical_env("SHELL");
    if (!shell) return std::unexpected(shell.error());
    if (shell->parent_path() != bin) return std::unexpected("SHELL is not in " + bin.string());
    if (auto found = check_program(*shell); !found) return std::unexpected(found.error());

    const std::string bus = platform::env_value("DBUS_SESSION_BUS_ADDRESS").value_or("");
    constexpr std::string_view kUnixPath = "unix:path=";
    // Exactly one unix:path address is allowed, since a comma or semicolon would add keys or
    // further addresses; the socket path is normalised lexically, without touching the filesystem,
    // before the inside test.
    if (!bus.starts_with(kUnixPath) || bus.find_first_of(",;") != std::string::npos ||
        !inside(fs::path(bus.substr(kUnixPath.size())).lexically_normal(), root))
        return std::unexpected("DBUS_SESSION_BUS_ADDRESS is not a socket inside " + root.string());
    return HarnessRoot{root, *home};
}

}  // namespace brindle::e2e
