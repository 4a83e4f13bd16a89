#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace brindle::testing {

// A fresh folder under the system's temporary directory, removed with everything in it when the
// object goes. Never inside the real home.
class TempDir {
  public:
    TempDir();
    // Made in `parent` instead of the system's temporary folder.
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

  private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object, restoring the old value after.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Unsets XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_STATE_HOME in this process, so
// that the folders they name are the defaults under whichever `HOME` a test makes, as where none
// is set, and never the caller's. Both test programs do this before their first test; a test
// that depends on one of them sets it itself.
void clear_xdg_base_dirs();

// A temporary folder that is `HOME` while the object lives.
class TempHome {
  public:
    TempHome() : env_("HOME", dir_.path().string()) {}
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return dir_ / rel; }

  private:
    TempDir dir_;
    ScopedEnv env_;
};

// A folder for temporary folders whose file system takes thousands of folders apart quickly (the
// shared memory one, where there is one): for tests that make deep or wide trees.
std::filesystem::path fast_temp_parent();

// Creates the parent folders and a file of `size` bytes (sparse, so large sizes cost nothing).
void write_file(const std::filesystem::path& path, std::uint64_t size = 0);
// Fills `dir` with names a path's text can get wrong: files `\\` (1 byte) and `photos\\` (2) beside
// a folder `photos` holding `kept.jpg` (30), a folder `a\\b` holding `x` (4) beside `a/b/x` (50),
// and `twin\xff.bin` (7), whose name is not UTF-8, beside `twin\uFFFD.bin` (6).
void write_awkward_names(const std::filesystem::path& dir);
// Creates the parent folders and a file holding `text`.
void write_text(const std::filesystem::path& path, const std::string& text);
// Creates the folder and its parents.
void make_dir(const std::filesystem::path& path);
// Sets the modification and access times (without following a link) to `days` days ago.
void set_age(const std::filesystem::path& path, double days);
// Sets the modification and access times (without following a link) to `unix_seconds`.
void set_mtime(const std::filesystem::path& path, std::int64_t unix_seconds);
// Moves the modification time of `root` and of every folder below it (links not followed) back
// by `seconds`. A tree a test has just made is stamped with the very second in which a scan then
// records it, and the walk index never takes such a folder as unchanged.
void age_folders(const std::filesystem::path& root, std::int64_t seconds = 10);
// Waits until the file system's clock has passed the last status change of `root` and of
// everything below it (links not followed): what a measuring then begins counts as measured.
// A change stamps the clock's current tick, so the tick must end first.
void wait_until_changes_settle(const std::filesystem::path& root);
// Reads a whole file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);

}  // namespace brindle::testing
