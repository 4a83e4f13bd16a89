#include "platform/folder_identity.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd.hpp"
#include "support/disks.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

std::optional<PlaceIdentity> identity_of(const fs::path& folder) {
    const auto opened = open_directory(folder);
    if (!opened) return std::nullopt;
    return place_identity(opened->get());
}

// The file system is named by its own identifier where it has one, never by the device number
// the next disk at the same port takes: its UUID, else an fsid of its own, else the mount, so
// that where a file system keeps nothing to tell itself by, a remount counts as another.
TEST(PlaceIdentity, NamesTheFileSystemByItsOwnIdentifierWhereItHasOne) {
    const std::uint64_t device = ::makedev(7, 0);
    // How statfs makes an fsid of that device where a file system has none of its own.
    const std::uint64_t fsid_of_device = 0x700;
    struct Case {
        const char* name;
        IdentityFacts facts;
        std::string file_system;
    };
    const std::string uuid("\x60\xe9\x2a\x10\xa0\x9a\x46\x22\x84\x8d\xaf\x0e\x0d\x76\xea\x53", 16);
    const auto facts = [&](std::optional<std::string> uuid, std::uint64_t fsid, bool unique) {
        return IdentityFacts{.device = device,
                             .inode = 12,
                             .uuid = std::move(uuid),
                             .fsid = fsid,
                             .mount_id = 99,
                             .mount_id_unique = unique,
                             .generation = 7,
                             .born_ns = 5};
    };
    const std::vector<Case> cases = {
        {"a UUID", facts(uuid, 0x1e8564e471acecad, true), "uuid:60e92a10a09a4622848daf0e0d76ea53"},
        {"a UUID of zeros and an fsid of its own",
         facts(std::string(16, '\0'), 0x1e8564e471acecad, true), "fsid:1e8564e471acecad"},
        {"an fsid made of the device number", facts(std::nullopt, fsid_of_device, true),
         "mount:0000000000000063"},
        {"nothing but a mount id that another mount takes again", facts(std::nullopt, 0, false),
         "mount:0000000000000700:0000000000000063"},
    };
    for (const Case& c : cases) {
        const PlaceIdentity identity = identity_from(c.facts);
        EXPECT_EQ(identity.file_system, c.file_system) << c.name;
        EXPECT_EQ(identity.inode, 12u) << c.name;
        EXPECT_EQ(identity.generation, 7u) << c.name;
        EXPECT_EQ(identity.born_ns, 5) << c.name;
    }
}

// Read from a folder: the same folder again gives the same identity, another folder another.
TEST(PlaceIdentity, IsTheSameForTheSameFolderOnly) {
    testing::TempDir dir;
    testing::make_dir(dir / "a");
    testing::make_dir(dir / "b");
    const auto a = identity_of(dir / "a");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->file_system.empty());
    EXPECT_EQ(identity_of(dir / "a"), a);
    EXPECT_NE(identity_of(dir / "b"), a);
    EXPECT_EQ(identity_of(dir / "missing"), std::nullopt);
}

// What ext4 and tmpfs keep, where this machine lets a test mount them: ext4 names itself by its
// UUID, the same on another loop device, and keeps a generation and a birth time that tell a
// folder made on a removed one's inode number from it; a tmpfs mounted again is another.
TEST(PlaceIdentity, OnExt4AndTmpfsTellsAFolderFromEveryOther) {
    testing::TempDir where;
    const fs::path image = where / "disk.img";
    const fs::path at = where / "mnt";
    const auto ran = testing::with_own_mounts([&]() -> bool {
        auto loop = testing::LoopDevice::open_free();
        auto made = testing::make_ext4_image(image);
        if (!loop || !made) {
            std::printf("%s\n", (!loop ? loop.error() : made.error()).c_str());
            return false;
        }
        if (!loop->attach(image)) return false;
        std::optional<PlaceIdentity> top;
        std::optional<PlaceIdentity> folder;
        struct stat st {};
        {
            auto mounted = testing::Mounted::mount(loop->node(), at, "ext4");
            if (!mounted) return false;
            testing::make_dir(at / "npm");
            top = identity_of(at);
            folder = identity_of(at / "npm");
            EXPECT_TRUE(top && top->file_system.starts_with("uuid:"));
            EXPECT_TRUE(folder && folder->generation && folder->born_ns);
            EXPECT_EQ(::stat((at / "npm").c_str(), &st), 0);
            fs::remove(at / "npm");
            testing::make_dir(at / "thesis");
            struct stat again {};
            EXPECT_EQ(::stat((at / "thesis").c_str(), &again), 0);
            EXPECT_EQ(again.st_ino, st.st_ino) << "the inode number handed out again";
            EXPECT_NE(identity_of(at / "thesis"), folder);
        }
        // The same disk on another device: found while the first one is still taken.
        auto other = testing::LoopDevice::open_free();
        if (!other) return false;
        loop->detach();
        if (!other->attach(image)) return false;
        {
            auto mounted = testing::Mounted::mount(other->node(), at, "ext4");
            if (!mounted) return false;
            struct stat now {};
            EXPECT_EQ(::stat((at / "thesis").c_str(), &now), 0);
            EXPECT_NE(now.st_dev, st.st_dev) << "another device";
            EXPECT_EQ(identity_of(at), top) << "the same disk";
        }
        std::optional<PlaceIdentity> tmpfs;
        for (int mounting = 0; mounting < 2; ++mounting) {
            auto mounted = testing::Mounted::mount("tmpfs", at, "tmpfs");
            if (!mounted) return false;
            const auto identity = identity_of(at);
            EXPECT_TRUE(identity && identity->born_ns);
            if (mounting == 0) tmpfs = identity;
            if (mounting == 1) {
                EXPECT_NE(identity, tmpfs) << "a tmpfs mounted again";
            }
        }
        return true;
    });
    if (ran == testing::OwnMounts::NotAllowed)
        GTEST_SKIP() << "this machine lets no test mount a disk (why above)";
}

}  // namespace
}  // namespace brindle::platform
