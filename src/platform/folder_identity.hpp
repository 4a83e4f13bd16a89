#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brindle::platform {

// What tells a folder from every other one, also after its disk was unmounted, plugged in at
// another port or the machine restarted: the file system by its own identifier (never the device
// number, which the next disk at the same port takes), the inode, and what the file system keeps
// to tell a new inode from an old one of the same number.
struct PlaceIdentity {
    // "uuid:" and the file system's UUID (32 hex digits) where it has one; else "fsid:" and the
    // file system identifier statfs gives (16 hex digits) where that is the file system's own
    // and not made from its device number; else "mount:" and the mount's identifier, which every
    // mount changes, so that a remount counts as another folder.
    std::string file_system;
    std::uint64_t inode = 0;
    // The inode's generation (FS_IOC_GETVERSION), where the file system keeps one.
    std::optional<std::uint64_t> generation;
    // When the inode was made, in nanoseconds since 1970 (statx's birth time), where the file
    // system keeps it.
    std::optional<std::int64_t> born_ns;

    bool operator==(const PlaceIdentity&) const = default;
};

// What the system says of an open folder, from which its identity is made.
struct IdentityFacts {
    // The device number (st_dev) and the inode.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The file system's UUID (FS_IOC_GETFSUUID), when the system gives one, as raw bytes.
    std::optional<std::string> uuid;
    // statfs's f_fsid, its first word low.
    std::uint64_t fsid = 0;
    // The mount's identifier, and whether it is one no later mount takes (STATX_MNT_ID_UNIQUE).
    std::optional<std::uint64_t> mount_id;
    bool mount_id_unique = false;
    std::optional<std::uint64_t> generation;
    std::optional<std::int64_t> born_ns;
};

// The identity the facts make: the UUID where it is not all zero; else the fsid where it is not
// 0 and not the device number as statfs encodes it; else the mount (a unique mount id alone, a
// reusable one with the device number).
PlaceIdentity identity_from(const IdentityFacts& facts);

// The facts of the folder open at `fd`; none when its status cannot be read.
std::optional<IdentityFacts> identity_facts(int fd);

// The identity of the folder open at `fd` (`identity_from` of its facts, or what a test's
// `ScopedIdentityReader` reads); none when it cannot be read.
std::optional<PlaceIdentity> place_identity(int fd);

// Reads identities in place of the system for its life, for tests that need a file system's
// answers this machine cannot give (another disk at the same place, an inode handed out again).
// One at a time; install it before the threads that read run.
class ScopedIdentityReader {
  public:
    using Reader = std::function<std::optional<PlaceIdentity>(int fd)>;
    explicit ScopedIdentityReader(Reader reader);
    ~ScopedIdentityReader();
    ScopedIdentityReader(const ScopedIdentityReader&) = delete;
    ScopedIdentityReader& operator=(const ScopedIdentityReader&) = delete;

  private:
    Reader reader_;
};

}  // namespace brindle::platform
