#include "platform/trash.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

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
        (void)move_to_trash(home_ / "item", home_.path(), hooks);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testing::read_text(home_ / "item"), "i");
    EXPECT_TRUE(fs::exists(trash_ / "info" / "item.trashinfo"));
    EXPECT_FALSE(fs::exists(trash_ / "files" / "item"));

    // The next request takes a new name; emptying later sweeps the ghost.
    ASSERT_TRUE(move_to_trash(home_ / "item", home_.path()));
    EXPECT_TRUE(fs::exists(trash_ / "files" / "item.2"));
    auto opened = OpenTrash::open(trash_);
    ASSERT_TRUE(opened) << opened.error();
    opened->remove_leftovers();
    EXPECT_FALSE(fs::exists(trash_ / "info" / "item.trashinfo"));
    EXPECT_TRUE(fs::exists(trash_ / "info" / "item.2.trashinfo"));
}

TEST_F(TrashTest, AnotherFileSystemUsesItsOwnTrashOrFailsWithNothingCopied) {
    testing::make_dir(home_ / "volume");
    const fs::path volume = home_ / "volume";
    const int status = testing::in_mount_namespace([&] {
        if (::mount("none", volume.c_str(), "tmpfs", 0, nullptr) != 0)
            return testing::kMountingNotAllowed;
        const std::string own = ".Trash-" + std::to_string(::getuid());
        int failures = 0;
        // No usable trash: its place is taken by a file.
        testing::write_text(volume / own, "");
        testing::write_text(volume / "a" / "item", "v");
        auto refused = move_to_trash(volume / "a" / "item", home_.path());
        if (refused || refused.error() != "Invalid cross-device link (os error 18)") ++failures;
        if (testing::read_text(volume / "a" / "item") != "v") ++failures;
        if (fs::exists(trash_ / "files" / "item")) ++failures;
        // Its own trash, made with mode 0700, the path relative to the volume.
        fs::remove(volume / own);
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
