#include "platform/remove_tree.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/fd.hpp"
#include "support/child.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

TEST(RemoveTree, FilesLinksAndMissingPaths) {
    testing::TempDir dir;
    testing::write_file(dir / "outside" / "keep", 3);
    testing::write_file(dir / "tree" / "a" / "b" / "f", 1);
    testing::write_file(dir / "tree" / ".hidden", 1);
    fs::create_directory_symlink(dir / "outside", dir / "tree" / "a" / "to-outside");
    fs::create_directory_symlink(dir / "outside", dir / "link");
    testing::write_file(dir / "file", 1);

    EXPECT_EQ(remove_tree(dir / "link/"), 0);  // the link, not the folder it leads to
    EXPECT_EQ(remove_tree(dir / "tree"), 0);
    EXPECT_EQ(remove_tree(dir / "file"), 0);
    EXPECT_EQ(remove_tree(dir / "missing"), ENOENT);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "file"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep"));
}

TEST(RemoveTree, DirectorySwappedForALinkMidWalkLeadsNowhereOutside) {
    testing::TempDir dir;
    testing::write_file(dir / "outside" / "keep", 3);
    testing::write_file(dir / "tree" / "sub" / "f", 1);
    testing::write_file(dir / "tree" / "zz", 1);
    bool swapped = false;
    const int error = remove_tree(dir / "tree", [&](const WalkEntry& entry) {
        if (!swapped && entry.name == "sub" && !entry.after_children) {
            // Between the step that names the directory and its opening.
            fs::rename(dir / "tree" / "sub", dir / "moved");
            fs::create_directory_symlink(dir / "outside", dir / "tree" / "sub");
            swapped = true;
        }
    });
    ASSERT_TRUE(swapped);
    EXPECT_NE(error, 0);
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep"));
    EXPECT_TRUE(fs::exists(dir / "moved" / "f"));
    EXPECT_FALSE(fs::exists(dir / "tree" / "zz"));

    // Swapped after it was entered: the walk goes on in the directory it holds open.
    testing::write_file(dir / "tree2" / "sub" / "f", 1);
    swapped = false;
    remove_tree(dir / "tree2", [&](const WalkEntry& entry) {
        if (!swapped && entry.name == "f") {
            fs::rename(dir / "tree2" / "sub", dir / "moved2");
            fs::create_directory_symlink(dir / "outside", dir / "tree2" / "sub");
            swapped = true;
        }
    });
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep"));
    EXPECT_FALSE(fs::exists(dir / "moved2" / "f"));
}

// Another deletion of the same tree taking entries while this one works: what vanishes is gone
// as asked, no failure, and only what this removal unlinked itself counts as its own.
TEST(RemoveTree, WhatVanishesMidWalkIsNoFailureAndNotCounted) {
    testing::TempDir dir;
    testing::write_file(dir / "tree" / "a", 10);
    testing::write_file(dir / "tree" / "b", 20);
    testing::write_file(dir / "tree" / "sub" / "c", 40);
    testing::write_file(dir / "tree" / "sub" / "deeper" / "d", 80);
    fs::create_symlink("a", dir / "tree" / "link");
    const Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.ok());
    bool taken = false;
    const RemoveFailure failure =
        remove_tree_noting_failure(folder.get(), "tree", [&](const WalkEntry& entry) {
            if (taken || entry.depth != 1) return;
            // The listing of tree is read: take everything else of it now.
            taken = true;
            for (const char* name : {"a", "b", "sub"}) {
                if (name != entry.name) fs::remove_all(dir / "tree" / name);
            }
        });
    ASSERT_TRUE(taken);
    EXPECT_EQ(failure.error, 0) << failure.path;
    EXPECT_FALSE(fs::exists(dir / "tree"));
    // Whichever entry came first is this removal's: a file, the sub folder, or the link (which
    // counts nothing below the top).
    EXPECT_TRUE(failure.freed == 0 || failure.freed == 10 || failure.freed == 20 ||
                failure.freed == 120)
        << failure.freed;

    // Everything its own: every file's length, a link at the top its own length.
    testing::write_file(dir / "tree" / "a", 10);
    testing::write_file(dir / "tree" / "sub" / "c", 40);
    fs::create_symlink("a", dir / "tree" / "link");
    fs::create_symlink("four", dir / "top-link");
    EXPECT_EQ(remove_tree_noting_failure(folder.get(), "tree").freed, 50u);
    EXPECT_EQ(remove_tree_noting_failure(folder.get(), "top-link").freed, 4u);
    EXPECT_EQ(remove_tree_noting_failure(folder.get(), "tree").error, ENOENT);
}

TEST(RemoveTree, HundredThousandLevels) {
    testing::TempDir dir;
    // On a tmpfs: directory removal on the disk here costs milliseconds each.
    const int status = testing::in_mount_namespace([&] {
        if (::mount("none", dir.path().c_str(), "tmpfs", 0, nullptr) != 0)
            return testing::kMountingNotAllowed;
        constexpr int kLevels = 100'000;
        int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        if (::mkdirat(fd, "deep", 0755) != 0) return 2;
        for (int i = 0; i < kLevels; ++i) {
            const int next = ::openat(fd, i == 0 ? "deep" : "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            if (next < 0) return 3;
            fd = next;
            if (::mkdirat(fd, "d", 0755) != 0) return 4;
        }
        ::close(fd);
        const int error = remove_tree(dir / "deep");
        const bool gone = !fs::exists(dir / "deep");
        ::umount(dir.path().c_str());
        return error == 0 && gone ? 0 : 1;
    });
    if (status == testing::kMountingNotAllowed)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(status, 0);
}

TEST(RemoveTree, AMountInsideKeepsItsContent) {
    testing::TempDir dir;
    testing::write_file(dir / "tree" / "f", 1);
    testing::make_dir(dir / "tree" / "share");
    const int status = testing::in_mount_namespace([&] {
        const fs::path share = dir / "tree" / "share";
        if (::mount("none", share.c_str(), "tmpfs", 0, nullptr) != 0)
            return testing::kMountingNotAllowed;
        testing::write_file(share / "remote", 1);
        const int error = remove_tree(dir / "tree");
        const bool kept = fs::exists(share / "remote");
        const bool others_gone = !fs::exists(dir / "tree" / "f");
        ::umount(share.c_str());
        return error == EBUSY && kept && others_gone ? 0 : 1;
    });
    if (status == testing::kMountingNotAllowed)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(status, 0);
}

TEST(RemoveTree, ABindMountOfTheSameFileSystemInsideKeepsItsContent) {
    testing::TempDir dir;
    testing::write_file(dir / "outside" / "keep", 3);
    testing::write_file(dir / "tree" / "f", 1);
    testing::make_dir(dir / "tree" / "inner" / "bound");
    const int status = testing::in_mount_namespace([&] {
        // Same device as the tree, so only the mount id tells it apart.
        const fs::path bound = dir / "tree" / "inner" / "bound";
        if (::mount((dir / "outside").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return testing::kMountingNotAllowed;
        const int error = remove_tree(dir / "tree");
        bool kept = fs::exists(dir / "outside" / "keep");
        const bool others_gone = !fs::exists(dir / "tree" / "f");
        // The mount point itself, by path and by name in its open folder.
        const int alone = remove_tree(bound);
        kept = kept && fs::exists(dir / "outside" / "keep");
        const auto inner = open_directory(dir / "tree" / "inner");
        const int by_name = inner ? remove_tree(inner->get(), "bound") : -1;
        kept = kept && fs::exists(dir / "outside" / "keep");
        ::umount(bound.c_str());
        return error == EBUSY && alone == EBUSY && by_name == EBUSY && kept && others_gone ? 0 : 1;
    });
    if (status == testing::kMountingNotAllowed) GTEST_SKIP() << "bind mounts are not allowed here";
    EXPECT_EQ(status, 0);
}

TEST(RemoveTree, NamesInAnOpenFolderAndPathsHoldingANul) {
    testing::TempDir dir;
    testing::write_file(dir / "keep" / "f", 1);
    testing::write_file(dir / "tree" / "sub" / "f", 1);
    fs::create_directory_symlink(dir / "keep", dir / "link");
    const Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.ok());
    // Only one component is a name: nothing on the way may be followed.
    for (const std::string& name : {std::string("link/f"), std::string(".."), std::string("."),
                                    std::string(), std::string("keep\0x", 6)}) {
        EXPECT_EQ(remove_tree(folder.get(), name), EINVAL) << name;
    }
    // The system would stop at the NUL and remove "keep".
    EXPECT_EQ(remove_tree(std::string((dir / "keep").native() + std::string("\0x", 2))), EINVAL);
    EXPECT_TRUE(fs::exists(dir / "keep" / "f"));
    EXPECT_EQ(remove_tree(folder.get(), "link"), 0);
    EXPECT_EQ(remove_tree(folder.get(), "tree"), 0);
    EXPECT_EQ(remove_tree(folder.get(), "tree"), ENOENT);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(fs::exists(dir / "keep" / "f"));
}

}  // namespace
}  // namespace brindle::platform
