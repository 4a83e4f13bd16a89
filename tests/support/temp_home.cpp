#include "support/temp_home.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/clock.hpp"
#include "platform/file_stat.hpp"

namespace brindle::testing {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
    std::string pattern = (parent / "brindle-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

void clear_xdg_base_dirs() {
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        unsetenv(name);
}

void make_dir(const fs::path& path) { fs::create_directories(path); }

void write_file(const fs::path& path, std::uint64_t size) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
    int rc = ::ftruncate(fd, static_cast<off_t>(size));
    ::close(fd);
    if (rc != 0) throw std::system_error(errno, std::generic_category(), "ftruncate");
}

void write_awkward_names(const fs::path& dir) {
    write_file(dir / "\\", 1);
    write_file(dir / "photos\\", 2);
    write_file(dir / "photos" / "kept.jpg", 30);
    write_file(dir / "a\\b" / "x", 4);
    write_file(dir / "a" / "b" / "x", 50);
    write_file(dir / "twin\xff.bin", 7);
    write_file(dir / "twin\xEF\xBF\xBD.bin", 6);
}

void write_text(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("write " + path.string());
}

void set_mtime(const fs::path& path, std::int64_t unix_seconds) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(unix_seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::system_error(errno, std::generic_category(), "utimensat " + path.string());
}

fs::path fast_temp_parent() {
    const fs::path shm = "/dev/shm";
    if (::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
    return fs::temp_directory_path();
}

void age_folders(const fs::path& root, std::int64_t seconds) {
    const auto age = [&](const fs::path& dir) {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        set_mtime(dir, static_cast<std::int64_t>(st.st_mtim.tv_sec) - seconds);
    };
    age(root);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
        age(it->path());
}

namespace {

// The last status change of `root` and of everything below it (links not followed), in
// nanoseconds since the epoch.
std::int64_t newest_change(const fs::path& root) {
    std::int64_t newest = 0;
    const auto note = [&](const fs::path& path) {
        if (auto st = platform::file_stat(path, /*follow_links=*/false))
            newest = std::max(newest, st->ctime_ns);
    };
    note(root);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
        note(it->path());
    return newest;
}

}  // namespace

void wait_until_changes_settle(const fs::path& root) {
    const std::int64_t newest = newest_change(root);
    while (platform::file_clock_unix_ns() <= newest) std::this_thread::yield();
}

void set_age(const fs::path& path, double days) {
    auto now = static_cast<std::int64_t>(std::time(nullptr));
    set_mtime(path, now - static_cast<std::int64_t>(days * 86400.0));
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

}  // namespace brindle::testing
