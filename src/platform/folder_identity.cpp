#include "platform/folder_identity.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

namespace brindle::platform {
namespace {

// Newer than the system's headers may be: the file system's UUID (Linux 6.5) and the mount
// identifier no later mount takes (Linux 6.8).
struct FileSystemUuid {
    std::uint8_t len;
    std::uint8_t uuid[16];
};
constexpr unsigned long kGetFileSystemUuid = _IOR(0x15, 0, FileSystemUuid);
constexpr unsigned kStatxUniqueMountId = 0x4000U;

std::atomic<const ScopedIdentityReader::Reader*> installed_reader{nullptr};

std::string hex(std::string_view bytes) {
    std::string text;
    char digits[3];
    for (const char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        text += digits;
    }
    return text;
}

std::string hex(std::uint64_t value) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

// The device number as statfs makes an fsid of it (the kernel's huge_encode_dev), as many file
// systems without an identifier of their own do.
std::uint64_t encoded_device(std::uint64_t device) {
    const std::uint64_t major = ::major(device);
    const std::uint64_t minor = ::minor(device);
    return (minor & 0xff) | (major << 8) | ((minor & ~std::uint64_t{0xff}) << 12);
}

}  // namespace

PlaceIdentity identity_from(const IdentityFacts& facts) {
    PlaceIdentity identity;
    identity.inode = facts.inode;
    identity.generation = facts.generation;
    identity.born_ns = facts.born_ns;
    const bool uuid_known = facts.uuid && !facts.uuid->empty() &&
                            std::ranges::any_of(*facts.uuid, [](char byte) { return byte != 0; });
    if (uuid_known) {
        identity.file_system = "uuid:" + hex(*facts.uuid);
    } else if (facts.fsid != 0 && facts.fsid != encoded_device(facts.device)) {
        identity.file_system = "fsid:" + hex(facts.fsid);
    } else if (facts.mount_id && facts.mount_id_unique) {
        identity.file_system = "mount:" + hex(*facts.mount_id);
    } else {
        // A mount identifier the next mount may take again: with the device, the best there is.
        identity.file_system = "mount:" + hex(facts.device) + ":" + hex(facts.mount_id.value_or(0));
    }
    return identity;
}

std::optional<IdentityFacts> identity_facts(int fd) {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME | STATX_MNT_ID | kStatxUniqueMountId,
                &stx) != 0 ||
        (stx.stx_mask & STATX_INO) == 0)
        return std::nullopt;
    IdentityFacts facts;
    facts.device = ::makedev(stx.stx_dev_major, stx.stx_dev_minor);
    facts.inode = stx.stx_ino;
    if ((stx.stx_mask & STATX_BTIME) != 0)
        facts.born_ns =
            static_cast<std::int64_t>(stx.stx_btime.tv_sec) * 1'000'000'000 + stx.stx_btime.tv_nsec;
    if ((stx.stx_mask & (STATX_MNT_ID | kStatxUniqueMountId)) != 0) {
        facts.mount_id = stx.stx_mnt_id;
        facts.mount_id_unique = (stx.stx_mask & kStatxUniqueMountId) != 0;
    }
    FileSystemUuid uuid{};
    uuid.len = sizeof uuid.uuid;
    if (::ioctl(fd, kGetFileSystemUuid, &uuid) == 0 && uuid.len <= sizeof uuid.uuid)
        facts.uuid = std::string(reinterpret_cast<const char*>(uuid.uuid), uuid.len);
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0) {
        std::uint32_t words[2];
        static_assert(sizeof words == sizeof fs.f_fsid);
        std::memcpy(words, &fs.f_fsid, sizeof words);
        facts.fsid = words[0] | (static_cast<std::uint64_t>(words[1]) << 32);
    }
    // An int, as the kernel writes it.
    int generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
        facts.generation = static_cast<std::uint32_t>(generation);
    return facts;
}

std::optional<PlaceIdentity> place_identity(int fd) {
    if (const auto* reader = installed_reader.load(std::memory_order_acquire)) return (*reader)(fd);
    const auto facts = identity_facts(fd);
    if (!facts) return std::nullopt;
    return identity_from(*facts);
}

ScopedIdentityReader::ScopedIdentityReader(Reader reader) : reader_(std::move(reader)) {
    installed_reader.store(&reader_, std::memory_order_release);
}

ScopedIdentityReader::~ScopedIdentityReader() {
    installed_reader.store(nullptr, std::memory_order_release);
}

}  // namespace brindle::platform
