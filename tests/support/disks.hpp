#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

// Disks of the tests' own: file system images on loop devices, mounted in a mount namespace of
// the test's own (`in_mount_namespace`), each step undone when its object goes, also when the
// test fails. Errors are texts saying what was refused, for the test to skip on.
namespace brindle::testing {

// Makes an ext4 image of `bytes` bytes at `image` with mkfs.ext4 (a UUID of its own).
std::expected<void, std::string> make_ext4_image(const std::filesystem::path& image,
                                                 std::uint64_t bytes = 8 << 20);

// A free loop device, opened and held: an image attached to it is detached when the device is
// given another or the object goes, and with nothing else holding it (the process ended, its
// mounts gone) the system detaches it too.
class LoopDevice {
  public:
    static std::expected<LoopDevice, std::string> open_free();
    LoopDevice(LoopDevice&& other) noexcept;
    LoopDevice& operator=(LoopDevice&&) = delete;
    LoopDevice(const LoopDevice&) = delete;
    ~LoopDevice();

    // Attaches `image`, detaching what was attached first.
    std::expected<void, std::string> attach(const std::filesystem::path& image);
    void detach();
    // The device's node, "/dev/loopN".
    const std::string& node() const { return node_; }

  private:
    LoopDevice(int fd, std::string node) : fd_(fd), node_(std::move(node)) {}
    int fd_ = -1;
    std::string node_;
    bool attached_ = false;
};

// A file system mounted at a folder (made when missing); unmounted when the object goes.
class Mounted {
  public:
    // `source` mounted at `at` as `type` (a loop device's node as "ext4", or "tmpfs").
    static std::expected<Mounted, std::string> mount(const std::string& source,
                                                     const std::filesystem::path& at,
                                                     const std::string& type);
    Mounted(Mounted&& other) noexcept : at_(std::move(other.at_)) { other.at_.clear(); }
    Mounted& operator=(Mounted&& other) noexcept {
        if (this != &other) {
            unmount();
            at_ = std::move(other.at_);
            other.at_.clear();
        }
        return *this;
    }
    Mounted(const Mounted&) = delete;
    ~Mounted() { unmount(); }

    void unmount();

  private:
    explicit Mounted(std::filesystem::path at) : at_(std::move(at)) {}
    std::filesystem::path at_;
};

// Whether `with_own_mounts` ran its body.
enum class OwnMounts { Ran, NotAllowed };

// Runs `body`, whose checks count for the calling test, in a forked child with a mount namespace
// of its own (`in_mount_namespace`), so that whatever it mounts is seen nowhere else and goes
// with it however it ends. `NotAllowed` when this machine gives the child no such namespace, or
// `body` returns false: a mount it needs was refused, which it has printed.
OwnMounts with_own_mounts(const std::function<bool()>& body);

}  // namespace brindle::testing
