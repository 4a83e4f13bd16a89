#include "cleaner/empty_trash.hpp"

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "models/json.hpp"
#include "support/child.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_home.hpp"

namespace brindle::cleaner::empty_trash {
namespace {

namespace fs = std::filesystem;

class EmptyTrashTest : public ::testing::Test {
  protected:
    testing::TempHome home_;
    testing::ScopedEnv no_xdg_{"XDG_DATA_HOME", std::nullopt};
    fs::path trash_ = home_ / ".local/share/Trash";
};

TEST_F(EmptyTrashTest, MissingOrEmptyTrashGivesNothingAndNoEvent) {
    for (int round = 0; round < 2; ++round) {
        if (round == 1) testing::make_dir(trash_ / "files");
        testing::RecordingSink sink;
        auto result = empty_trash(false, sink);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, models::DeleteResult{});
        EXPECT_TRUE(sink.events().empty());
    }
}

TEST_F(EmptyTrashTest, RemovesEntriesWithTheirInfoAndTheGhosts) {
    testing::write_file(trash_ / "files" / ".hidden", 5);
    testing::write_text(trash_ / "info" / ".hidden.trashinfo", "[Trash Info]\n");
    testing::write_file(trash_ / "files" / "dir" / "f", 7);
    testing::write_text(trash_ / "info" / "ghost.trashinfo", "[Trash Info]\n");
    testing::write_file(trash_ / "expunged" / "half" / "x", 1);

    testing::RecordingSink dry_sink;
    auto dry = empty_trash(true, dry_sink);
    ASSERT_TRUE(dry);
    EXPECT_EQ(dry->bytes_freed, 12u);
    EXPECT_EQ(dry_sink.events().size(), 3u);
    EXPECT_TRUE(fs::exists(trash_ / "info" / "ghost.trashinfo"));

    testing::RecordingSink sink;
    auto result = empty_trash(false, sink);
    ASSERT_TRUE(result);
    std::vector<std::string> expected{(trash_ / "files" / ".hidden").string(),
                                      (trash_ / "files" / "dir").string()};
    std::vector<std::string> got = result->succeeded;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(result->bytes_freed, 12u);
    EXPECT_EQ(sink.events().size(), 3u);
    EXPECT_TRUE(fs::is_empty(trash_ / "files"));
    EXPECT_TRUE(fs::is_empty(trash_ / "info"));
    EXPECT_TRUE(fs::is_empty(trash_ / "expunged"));
}

TEST_F(EmptyTrashTest, ATrashThatIsAFileOrALinkFailsAndItsTargetStays) {
    testing::write_text(trash_, "");
    testing::RecordingSink sink;
    auto file = empty_trash(false, sink);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "read Trash: Not a directory");

    fs::remove(trash_);
    testing::write_file(home_ / "precious" / "files" / "keep", 1);
    fs::create_directory_symlink(home_ / "precious", trash_);
    auto link = empty_trash(false, sink);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), "read Trash: Too many levels of symbolic links");
    EXPECT_TRUE(fs::exists(home_ / "precious" / "files" / "keep"));

    // The same for a files/ that is a link.
    fs::remove(trash_);
    testing::make_dir(trash_);
    fs::create_directory_symlink(home_ / "precious" / "files", trash_ / "files");
    auto files_link = empty_trash(false, sink);
    ASSERT_FALSE(files_link);
    EXPECT_EQ(files_link.error(), "read Trash: Too many levels of symbolic links");
    EXPECT_TRUE(fs::exists(home_ / "precious" / "files" / "keep"));

    // And for an info/ that is a link: the outside NAME.trashinfo stays, and so does the entry.
    fs::remove(trash_ / "files");
    testing::write_file(trash_ / "files" / "x", 1);
    testing::write_text(home_ / "precious" / "info" / "x.trashinfo", "keep");
    fs::create_directory_symlink(home_ / "precious" / "info", trash_ / "info");
    auto info_link = empty_trash(false, sink);
    ASSERT_FALSE(info_link);
    EXPECT_EQ(info_link.error(), "read Trash: Too many levels of symbolic links");
    EXPECT_EQ(testing::read_text(home_ / "precious" / "info" / "x.trashinfo"), "keep");
    EXPECT_TRUE(fs::exists(trash_ / "files" / "x"));
    EXPECT_TRUE(sink.events().empty());

    // An expunged/ that is a link is not followed.
    fs::remove(trash_ / "info");
    testing::write_file(home_ / "precious" / "expunged" / "half", 1);
    fs::create_directory_symlink(home_ / "precious" / "expunged", trash_ / "expunged");
    auto expunged_link = empty_trash(false, sink);
    ASSERT_TRUE(expunged_link) << expunged_link.error();
    EXPECT_EQ(expunged_link->succeeded,
              std::vector<std::string>{(trash_ / "files" / "x").string()});
    EXPECT_TRUE(fs::exists(home_ / "precious" / "expunged" / "half"));
}

TEST_F(EmptyTrashTest, ABindMountInAnEntryIsNeitherEmptiedNorCounted) {
    testing::TempDir outside;
    testing::write_file(outside / "keep", 1000);
    testing::write_file(trash_ / "files" / "entry" / "f", 10);
    testing::make_dir(trash_ / "files" / "entry" / "bound");
    const int status = testing::in_mount_namespace([&] {
        const fs::path bound = trash_ / "files" / "entry" / "bound";
        if (::mount(outside.path().c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return testing::kMountingNotAllowed;
        testing::RecordingSink sink;
        auto result = empty_trash(false, sink);
        int failures = 0;
        const std::string entry = (trash_ / "files" / "entry").string();
        if (!result || result->failed != std::vector<models::DeleteFailure>{
                                             {entry, "Device or resource busy (os error 16)"}})
            ++failures;
        if (sink.events().empty() || sink.events().back().payload !=
                                         models::to_json(models::DeleteProgress{"", 1, 1, 0, 10}))
            ++failures;
        if (!fs::exists(outside / "keep") || fs::exists(trash_ / "files" / "entry" / "f"))
            ++failures;
        ::umount(bound.c_str());
        return failures;
    });
    if (status == testing::kMountingNotAllowed) GTEST_SKIP() << "bind mounts are not allowed here";
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace brindle::cleaner::empty_trash
