#include "platform/trash.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/file_stat.hpp"
#include "support/child.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

class TrashTest : public ::testing::Test {
  protected:
    testing::TempHome home_;
    testing::ScopedEnv no_xdg_{"XDG_DATA_HOME", std::nullopt};
    fs::path trash_ = home_ / ".local/share/Trash";
};

TEST_F(TrashTest, ItemGoesToFilesWithAnInfoFileAndTakenNamesGetNewOnes) {
    const fs::path item = home_ / "my dir" / "ré port.txt";
    testing::write_text(item, "one");
    ASSERT_TRUE(move_to_trash(item, home_.path()));
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(testing::read_text(trash_ / "files" / "ré port.txt"), "one");
    const std::string info = testing::read_text(trash_ / "info" / "ré port.txt.trashinfo");
    const std::string encoded = trash_info_path_text(item.string());
    EXPECT_TRUE(encoded.ends_with("/my%20dir/r%C3%A9%20port.txt")) << encoded;
    EXPECT_TRUE(std::regex_match(
        info, std::regex("\\[Trash Info\\]\nPath=" + encoded +
                         "\nDeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
        << info;
    for (const fs::path& mode_of : {trash_, trash_ / "files", trash_ / "info"}) {
        EXPECT_EQ(fs::status(mode_of).permissions(), fs::perms::owner_all) << mode_of;
    }

    testing::write_text(item, "two");
    ASSERT_TRUE(move_to_trash(item, home_.path()));
    EXPECT_EQ(testing::read_text(trash_ / "files" / "ré port.txt.2"), "two");
    EXPECT_TRUE(fs::exists(trash_ / "info" / "ré port.txt.2.trashinfo"));

    // A name taken in files/ alone (no info file) is never overwritten.
    testing::write_text(trash_ / "files" / "solo", "old");
    testing::write_text(home_ / "solo", "new");
    ASSERT_TRUE(move_to_trash(home_ / "solo", home_.path()));
    EXPECT_EQ(testing::read_text(trash_ / "files" / "solo"), "old");
    EXPECT_EQ(testing::read_text(trash_ / "files" / "solo.2"), "new");
    EXPECT_FALSE(fs::exists(trash_ / "info" / "solo.trashinfo"));
}

TEST_F(TrashTest, LinksAreMovedThemselvesAndLinkedTrashFoldersRefused) {
    testing::write_text(home_ / "target" / "f", "t");
    fs::create_directory_symlink(home_ / "target", home_ / "link");
    ASSERT_TRUE(move_to_trash(home_ / "link/", home_.path()));
    EXPECT_TRUE(fs::is_symlink(trash_ / "files" / "link"));
    EXPECT_TRUE(fs::exists(home_ / "target" / "f"));

    fs::remove_all(trash_ / "info");
    testing::make_dir(home_ / "elsewhere");
    fs::create_directory_symlink(home_ / "elsewhere", trash_ / "info");
    testing::write_text(home_ / "item", "i");
    auto refused = move_to_trash(home_ / "item", home_.path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Refused: the Trash folder's \"info\" is a symbolic link");
    EXPECT_TRUE(fs::exists(home_ / "item"));
    EXPECT_TRUE(fs::is_empty(home_ / "elsewhere"));

    auto missing = move_to_trash(home_ / "missing", home_.path());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(TrashTest, ACrashBetweenTheStepsLosesNothing) {
    testing::write_text(home_ / "item", "i");
    const pid_t pid = ::fork();
    if (pid == 0) {
        TrashHooks hooks;
        hooks.between_steps = [] { ::_exit(0); };
        (void)move_to_trash(home_ / "item", home_.path(), std::nullopt, hooks);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testing::read_text(home_ / "item"), "i");
    EXPECT_TRUE(fs::exists(trash_ / "info" / "item.trashinfo"));
    EXPECT_FALSE(fs::exists(trash_ / "files" / "item"));

    // The next request takes a new name. The ghost may be a move under way for a minute, so
    // an emptying leaves it meanwhile; one later sweeps it.
    ASSERT_TRUE(move_to_trash(home_ / "item", home_.path()));
    EXPECT_TRUE(fs::exists(trash_ / "files" / "item.2"));
    auto opened = OpenTrash::open(trash_, home_.path(), std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    const auto stamped = file_stat(trash_ / "info" / "item.trashinfo", false);
    ASSERT_TRUE(stamped) << stamped.error();
    opened->remove_leftovers(stamped->mtime_sec + kReservationSeconds - 1);
    EXPECT_TRUE(fs::exists(trash_ / "info" / "item.trashinfo"));
    opened->remove_leftovers(stamped->mtime_sec + kReservationSeconds);
    EXPECT_FALSE(fs::exists(trash_ / "info" / "item.trashinfo"));
    EXPECT_TRUE(fs::exists(trash_ / "info" / "item.2.trashinfo"));
}

TEST_F(TrashTest, AnotherFileSystemUsesItsOwnTrashOrFailsWithNothingCopied) {
    testing::make_dir(home_ / "volume");
    testing::make_dir(home_ / "elsewhere");
    const fs::path volume = home_ / "volume";
    const std::string own = ".Trash-" + std::to_string(::getuid());
    const std::string none =
        "cannot move to the Trash: no Trash on the volume of " + volume.string() + ": ";
    struct Case {
        std::string name;
        std::function<bool()> make;  // false: the mount it needs was refused
        std::string error;
        std::function<void()> undo;
    };
    const std::vector<Case> cases = {
        {"its place taken by a file",
         [&] {
             testing::write_text(volume / own, "");
             return true;
         },
         none + (volume / own).string() + " is not a folder (os error 20)",
         [&] { fs::remove(volume / own); }},
        {"a link planted in its place",
         [&] {
             fs::create_directory_symlink(home_ / "elsewhere", volume / own);
             return true;
         },
         none + (volume / own).string() + " is a symbolic link (os error 40)",
         [&] { fs::remove(volume / own); }},
        {"a read-only volume",
         [&] {
             return ::mount(nullptr, volume.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         none + "cannot make " + (volume / own).string() + ": Read-only file system (os error 30)",
         [&] { ::mount(nullptr, volume.c_str(), nullptr, MS_REMOUNT, nullptr); }},
        {"a trash on a mount of its own",
         [&] {
             testing::make_dir(volume / own);
             return ::mount("none", (volume / own).c_str(), "tmpfs", 0, "mode=0700") == 0;
         },
         none + (volume / own).string() + " is on a volume of its own (os error 18)",
         [&] {
             ::umount((volume / own).c_str());
             fs::remove(volume / own);
         }},
        {"its files/ on a mount of its own",
         [&] {
             testing::make_dir(volume / own / "files");
             ::chmod((volume / own).c_str(), 0700);
             return ::mount("none", (volume / own / "files").c_str(), "tmpfs", 0, nullptr) == 0;
         },
         none + (volume / own / "files").string() + " is on a volume of its own (os error 18)",
         [&] {
             ::umount((volume / own / "files").c_str());
             fs::remove_all(volume / own);
         }},
    };
    const int status = testing::in_mount_namespace([&] {
        if (::mount("none", volume.c_str(), "tmpfs", 0, nullptr) != 0)
            return testing::kMountingNotAllowed;
        testing::write_text(volume / "a" / "item", "v");
        int failures = 0;
        for (const Case& test : cases) {
            if (!test.make()) return testing::kMountingNotAllowed;
            auto refused = move_to_trash(volume / "a" / "item", home_.path());
            const std::string error = refused ? "(moved)" : refused.error();
            if (error != test.error) {
                std::fprintf(stderr, "%s: %s\n", test.name.c_str(), error.c_str());
                ++failures;
            }
            if (testing::read_text(volume / "a" / "item") != "v") ++failures;
            if (fs::exists(trash_ / "files" / "item") || !fs::is_empty(home_ / "elsewhere") ||
                (fs::is_directory(volume / own / "info") && !fs::is_empty(volume / own / "info")))
                ++failures;
            test.undo();
        }
        // Its own trash, made with mode 0700, the path relative to the volume.
        if (!move_to_trash(volume / "a" / "item", home_.path())) ++failures;
        if (testing::read_text(volume / own / "files" / "item") != "v") ++failures;
        const std::string info = testing::read_text(volume / own / "info" / "item.trashinfo");
        if (info.find("\nPath=a/item\n") == std::string::npos) ++failures;
        struct stat st {};
        if (::stat((volume / own).c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) ++failures;
        ::umount(volume.c_str());
        return failures;
    });
    if (status == testing::kMountingNotAllowed)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(status, 0);
}

// The Trash is chosen by the item's volume before anything is written: with the home's disk
// full, an item on another volume with room goes to that volume's Trash, its info file there too,
// and the home's Trash is never made. An item on the home's volume still goes to the user's.
TEST_F(TrashTest, AnItemGoesToItsOwnVolumesTrashWhateverTheHomesDiskHolds) {
    testing::TempDir volume;
    const int status = testing::in_mount_namespace([&] {
        if (::mount("none", home_.path().c_str(), "tmpfs", 0, "size=64k") != 0 ||
            ::mount("none", volume.path().c_str(), "tmpfs", 0, "size=1m") != 0)
            return testing::kMountingNotAllowed;
        testing::write_text(home_ / "here", "h");
        testing::write_text(volume / "a" / "item", "v");
        const int fill = ::open((home_ / "fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'x');
        while (::write(fill, block.data(), block.size()) > 0) {
        }
        ::close(fill);
        int failures = 0;
        if (auto moved = move_to_trash(volume / "a" / "item", home_.path()); !moved) {
            std::fprintf(stderr, "%s\n", moved.error().c_str());
            failures |= 1;
        }
        const fs::path own = volume / (".Trash-" + std::to_string(::getuid()));
        if (testing::read_text(own / "files" / "item") != "v") failures |= 2;
        if (testing::read_text(own / "info" / "item.trashinfo").find("\nPath=a/item\n") ==
            std::string::npos)
            failures |= 4;
        if (fs::exists(home_ / ".local")) failures |= 8;
        // Room again on the home's disk: its own item goes to the user's Trash.
        fs::remove(home_ / "fill");
        if (!move_to_trash(home_ / "here", home_.path()) ||
            testing::read_text(trash_ / "files" / "here") != "h")
            failures |= 16;
        ::umount(volume.path().c_str());
        ::umount(home_.path().c_str());
        return failures;
    });
    if (status == testing::kMountingNotAllowed)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(status, 0);
}

// With the user's Trash on a mount of its own, a move from the system's own volume finds no
// Trash there and makes none in "/". The system's volume is a tmpfs the child is shut in.
TEST_F(TrashTest, NoTrashIsEverMadeAtTheTopOfTheSystemsVolume) {
    testing::TempDir root;
    const int status = testing::in_mount_namespace([&] {
        if (::mount("none", root.path().c_str(), "tmpfs", 0, nullptr) != 0)
            return testing::kMountingNotAllowed;
        testing::write_text(root / "home/u/item", "i");
        testing::make_dir(root / "home/u/.local/share/Trash");
        if (::mount("none", (root / "home/u/.local/share/Trash").c_str(), "tmpfs", 0,
                    "mode=0700") != 0)
            return testing::kMountingNotAllowed;
        if (::chroot(root.path().c_str()) != 0 || ::chdir("/") != 0)
            return testing::kMountingNotAllowed;
        int failures = 0;
        auto refused = move_to_trash("/home/u/item", "/home/u");
        if (refused || refused.error() !=
                           "cannot move to the Trash: no Trash on the volume of /: "
                           "a Trash is never made at the top of the system's "
                           "volume (os error 18)")
            ++failures;
        for (const fs::path& made :
             {fs::path("/.Trash"), fs::path("/.Trash-" + std::to_string(::getuid()))})
            if (fs::exists(fs::symlink_status(made))) ++failures;
        if (testing::read_text("/home/u/item") != "i") ++failures;
        // The user's Trash, on another volume, is never written to.
        if (!fs::is_empty("/home/u/.local/share/Trash")) ++failures;
        return failures;
    });
    if (status == testing::kMountingNotAllowed)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(status, 0);
}

TEST_F(TrashTest, AMountPointIsRefusedBeforeAnyTrashIsMade) {
    testing::TempDir volume;
    const int status = testing::in_mount_namespace([&] {
        // The item's folder on a volume of its own, so the move would have gone to that
        // volume's trash; the item a mount point on it.
        if (::mount("none", volume.path().c_str(), "tmpfs", 0, nullptr) != 0)
            return testing::kMountingNotAllowed;
        const fs::path point = volume / "share";
        testing::make_dir(point);
        if (::mount("none", point.c_str(), "tmpfs", 0, nullptr) != 0)
            return testing::kMountingNotAllowed;
        testing::write_text(point / "remote", "r");
        int failures = 0;
        auto refused = move_to_trash(point, home_.path());
        if (refused || refused.error() != "Device or resource busy (os error 16)") ++failures;
        if (testing::read_text(point / "remote") != "r") ++failures;
        if (fs::exists(volume / (".Trash-" + std::to_string(::getuid())))) ++failures;
        if (fs::exists(trash_)) ++failures;
        ::umount(point.c_str());
        ::umount(volume.path().c_str());
        return failures;
    });
    if (status == testing::kMountingNotAllowed)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(status, 0);
}

TEST_F(TrashTest, LongNamesAreCutWithinTheLimitAndPathsRecordedWithSingleSeparators) {
    struct Case {
        std::string name;
        std::string kept;
    };
    const std::string e_acute = "\xC3\xA9";
    std::string accents;
    for (int i = 0; i < 127; ++i) accents += e_acute;
    const std::vector<Case> cases = {
        {std::string(250, 'n'), std::string(245, 'n')},
        // 245 bytes would end inside a character: 244.
        {accents, accents.substr(0, 244)},
        // Not UTF-8: no characters to keep whole, cut at the byte limit, never to nothing.
        {std::string(255, '\x80'), std::string(245, '\x80')},
        {std::string(240, 'a') + std::string(15, '\xFF'),
         std::string(240, 'a') + std::string(5, '\xFF')},
    };
    for (const Case& test : cases) {
        testing::write_text(home_ / test.name, "x");
        ASSERT_TRUE(move_to_trash(home_ / test.name, home_.path())) << test.kept.size();
        EXPECT_EQ(testing::read_text(trash_ / "files" / test.kept), "x") << test.kept.size();
        EXPECT_TRUE(fs::exists(trash_ / "info" / (test.kept + ".trashinfo"))) << test.kept.size();
    }

    testing::write_text(home_ / "d" / "d1", "x");
    ASSERT_TRUE(move_to_trash(home_.path().native() + "//d///d1", home_.path()));
    const std::string info = testing::read_text(trash_ / "info" / "d1.trashinfo");
    EXPECT_NE(info.find("\nPath=" + trash_info_path_text((home_ / "d" / "d1").native()) + "\n"),
              std::string::npos)
        << info;
}

}  // namespace
}  // namespace brindle::platform
