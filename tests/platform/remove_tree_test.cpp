#include "platform/remove_tree.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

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

// Runs `body` in a child with a mount namespace of its own; its status, or 77 when mounting is
// not allowed here.
int in_mount_namespace(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RemoveTree, HundredThousandLevels) {
    testing::TempDir dir;
    // On a tmpfs: directory removal on the disk here costs milliseconds each.
    const int status = in_mount_namespace([&] {
        if (::mount("none", dir.path().c_str(), "tmpfs", 0, nullptr) != 0) return 77;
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
    if (status == 77) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(status, 0);
}

TEST(RemoveTree, AMountInsideKeepsItsContent) {
    testing::TempDir dir;
    testing::write_file(dir / "tree" / "f", 1);
    testing::make_dir(dir / "tree" / "share");
    const int status = in_mount_namespace([&] {
        const fs::path share = dir / "tree" / "share";
        if (::mount("none", share.c_str(), "tmpfs", 0, nullptr) != 0) return 77;
        testing::write_file(share / "remote", 1);
        const int error = remove_tree(dir / "tree");
        const bool kept = fs::exists(share / "remote");
        const bool others_gone = !fs::exists(dir / "tree" / "f");
        ::umount(share.c_str());
        return error == EBUSY && kept && others_gone ? 0 : 1;
    });
    if (status == 77) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace brindle::platform
