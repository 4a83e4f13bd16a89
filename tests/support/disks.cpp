#include "support/disks.hpp"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/process.hpp"
#include "support/child.hpp"

namespace brindle::testing {
namespace fs = std::filesystem;

namespace {

std::string refused(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace

std::expected<void, std::string> make_ext4_image(const fs::path& image, std::uint64_t bytes) {
    {
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return std::unexpected(refused("create " + image.string(), errno));
        const int truncated = ::ftruncate(fd, static_cast<off_t>(bytes));
        const int error = errno;
        ::close(fd);
        if (truncated != 0) return std::unexpected(refused("size " + image.string(), error));
    }
    std::string program = "mkfs.ext4";
    for (const char* place : {"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"})
        if (::access(place, X_OK) == 0) program = place;
    auto made = platform::run_process({.program = program, .args = {"-q", "-F", image.string()}});
    if (!made) return std::unexpected("mkfs.ext4: " + made.error());
    if (made->exit_code != 0)
        return std::unexpected("mkfs.ext4 ended with " + std::to_string(made->exit_code) + ": " +
                               made->stderr_text());
    return {};
}

std::expected<LoopDevice, std::string> LoopDevice::open_free() {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return std::unexpected(refused("open /dev/loop-control", errno));
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    const int error = errno;
    ::close(control);
    if (number < 0) return std::unexpected(refused("find a free loop device", error));
    std::string node = "/dev/loop" + std::to_string(number);
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::unexpected(refused("open " + node, errno));
    return LoopDevice(fd, std::move(node));
}

LoopDevice::LoopDevice(LoopDevice&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      node_(std::move(other.node_)),
      attached_(std::exchange(other.attached_, false)) {}

LoopDevice::~LoopDevice() {
    detach();
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> LoopDevice::attach(const fs::path& image) {
    detach();
    if (fd_ < 0) fd_ = ::open(node_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return std::unexpected(refused("open " + node_, errno));
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (backing < 0) return std::unexpected(refused("open " + image.string(), errno));
    loop_config config{};
    config.fd = static_cast<std::uint32_t>(backing);
    // Detached by the system once nothing holds it, should this process end first.
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    // What was attached before goes once its last holder let it go, which the system may finish
    // a moment later: busy until then.
    int configured = -1;
    int error = 0;
    for (int attempt = 0; attempt < 10'000; ++attempt) {
        configured = ::ioctl(fd_, LOOP_CONFIGURE, &config);
        error = errno;
        if (configured == 0 || error != EBUSY) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(backing);
    if (configured != 0) return std::unexpected(refused("attach to " + node_, error));
    attached_ = true;
    return {};
}

void LoopDevice::detach() {
    if (!attached_) return;
    attached_ = false;
    // The system detaches it once the last holder closes it: this one, the mount being gone.
    (void)::ioctl(fd_, LOOP_CLR_FD, 0);
    ::close(fd_);
    fd_ = -1;
}

std::expected<Mounted, std::string> Mounted::mount(const std::string& source, const fs::path& at,
                                                   const std::string& type) {
    std::error_code ignored;
    fs::create_directories(at, ignored);
    if (::mount(source.c_str(), at.c_str(), type.c_str(), 0, nullptr) != 0)
        return std::unexpected(refused("mount " + source + " at " + at.string(), errno));
    return Mounted(at);
}

void Mounted::unmount() {
    if (at_.empty()) return;
    // Lazily only when something still holds it: the loop device below goes free with it.
    if (::umount2(at_.c_str(), 0) != 0) (void)::umount2(at_.c_str(), MNT_DETACH);
    at_.clear();
}

OwnMounts with_own_mounts(const std::function<bool()>& body) {
    const int status = in_mount_namespace([&] {
        const bool ran = body();
        // The child ends with _exit: what its checks printed must be out first.
        std::fflush(stdout);
        std::fflush(stderr);
        if (!ran) return kMountingNotAllowed;
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    if (status == kMountingNotAllowed) return OwnMounts::NotAllowed;
    EXPECT_EQ(status, 0) << "the checks made with mounts of their own failed (above)";
    return OwnMounts::Ran;
}

}  // namespace brindle::testing
