#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brindle::testing {

// How many times over the tests that race threads or draw operations at random run their
// loops: the whole number in BRINDLE_SOAK, for long runs by hand; 1 when it is unset or not a
// positive number.
int soak_factor();

// Runs `body` in a forked child and returns its exit status: `body`'s result, or -1 when a
// signal ended the child. For checks that change what the process may do (its limits).
int run_in_child(const std::function<int()>& body);

// What `in_mount_namespace` gives when this machine allows no mounting: the test is skipped.
inline constexpr int kMountingNotAllowed = 77;

// Runs `body` in a forked child with a mount namespace of its own, every mount made private so
// that nothing mounted there is seen outside, and returns `body`'s result (-1 when a signal
// ended the child), or `kMountingNotAllowed` when the child cannot have such a namespace. Bodies
// return `kMountingNotAllowed` too when the mount they need is refused.
int in_mount_namespace(const std::function<int()>& body);

// `in_mount_namespace` of a check that says what did not hold ("" when everything did) or none
// when a mount it needs is refused. Gives the check's text, brought back from the child, or none
// when this machine allows no mounting; a child that dies gives a text saying so.
std::optional<std::string> check_in_mount_namespace(
    const std::function<std::optional<std::string>()>& check);

// Mounts a file system of `bytes` bytes at the folder `path` (made when missing) and fills it, so
// that a write there then fails with "No space left on device". False when the mount is refused.
// Requires: a mount namespace of the process's own (`in_mount_namespace`).
bool mount_full_file_system(const std::filesystem::path& path, std::uint64_t bytes = 64 * 1024);

// Takes every free descriptor but `left` (duplicates of /dev/null) and gives them back when it
// ends: opening a directory then fails with EMFILE once those are used.
class DescriptorsTaken {
  public:
    explicit DescriptorsTaken(int left);
    ~DescriptorsTaken();
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;
    // Whether the descriptors could be taken.
    bool ok() const { return ok_; }

  private:
    std::vector<int> taken_;
    bool ok_ = false;
};

// Runs `body` in a forked child whose files may grow to at most `max_file_bytes` (a write past it
// fails with "File too large", as on a full disk) and returns the child's exit status: `body`'s
// result, or -1 when a signal ended the child.
int run_with_file_size_limit(std::uint64_t max_file_bytes, const std::function<int()>& body);

// The user and group "nobody": what an unprivileged check runs as.
inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// Whether the tests run as root (as CI does): only root can drop to another user, and only a
// process that is not root sees permission errors at all.
bool running_as_root();

// Runs `check` in a forked child that first drops every right of root: supplementary groups
// cleared, then setresgid and setresuid to `gid` and `uid` (real, effective and saved alike, so
// nothing can be regained). Returns what `check` returned: empty when everything it looked at
// held, else the failures it describes. A child that cannot drop its rights or that dies gives
// a text saying so. Requires: running_as_root().
std::string in_unprivileged_child(const std::function<std::string()>& check, uid_t uid = kNobodyUid,
                                  gid_t gid = kNobodyGid);

// Lets every user reach and list `dir` (mode 0755), for folders a dropped child must enter: a
// TempDir is made for its owner alone.
void open_to_everyone(const std::filesystem::path& dir);

// "" when `actual` equals `expected`, else a line saying what `what` was instead; for the checks
// of an unprivileged child, whose failures can only come back as text.
std::string expect_equal(const std::string& what, const std::string& actual,
                         const std::string& expected);

}  // namespace brindle::testing
