#include "cleaner/empty_trash.hpp"

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "models/json.hpp"
#include "platform/clock.hpp"
#include "platform/trash.hpp"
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
    // A ghost left by a move that died, and the reservation of a move under way, whose file is
    // still to come.
    testing::write_text(trash_ / "info" / "ghost.trashinfo", "[Trash Info]\n");
    testing::set_mtime(trash_ / "info" / "ghost.trashinfo",
                       platform::file_clock_unix_seconds() - 2 * platform::kReservationSeconds);
    testing::write_file(trash_ / "expunged" / "half" / "x", 1);

    testing::RecordingSink dry_sink;
    auto dry = empty_trash(true, dry_sink);
    ASSERT_TRUE(dry);
    EXPECT_EQ(dry->bytes_freed, 12u);
    EXPECT_EQ(dry_sink.events().size(), 3u);
    EXPECT_TRUE(fs::exists(trash_ / "info" / "ghost.trashinfo"));

    testing::write_text(trash_ / "info" / "coming.trashinfo", "[Trash Info]\n");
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
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(trash_ / "info"), {}),
              std::vector<fs::path>{trash_ / "info" / "coming.trashinfo"});
    EXPECT_TRUE(fs::is_empty(trash_ / "expunged"));
}

TEST_F(EmptyTrashTest, ATrashThatIsAFileFailsAndALinkBelowItIsNeverFollowed) {
    testing::write_text(trash_, "");
    testing::RecordingSink sink;
    auto file = empty_trash(false, sink);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "read Trash: Not a directory");

    // A files/ that is a link.
    fs::remove(trash_);
    testing::write_file(home_ / "precious" / "files" / "keep", 1);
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

// Only what went counts as freed: what another volume holds in the Trash, bound into an entry
// or as an entry, stays and counts nothing; that volume's own trash is neither emptied nor
// counted.
TEST_F(EmptyTrashTest, WhatIsLeftIsNeverCountedAsFreed) {
    testing::TempDir outside;
    testing::TempDir volume;
    testing::write_file(outside / "keep", 1000);
    testing::write_file(outside / "bound-file", 300);
    testing::write_file(trash_ / "files" / "entry" / "f", 10);
    testing::make_dir(trash_ / "files" / "entry" / "bound");
    testing::write_file(trash_ / "files" / "file", 0);
    testing::write_file(trash_ / "files" / "plain", 7);
    const int status = testing::in_mount_namespace([&] {
        const fs::path bound = trash_ / "files" / "entry" / "bound";
        if (::mount(outside.path().c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount((outside / "bound-file").c_str(), (trash_ / "files" / "file").c_str(), nullptr,
                    MS_BIND, nullptr) != 0 ||
            ::mount("none", volume.path().c_str(), "tmpfs", 0, nullptr) != 0)
            return testing::kMountingNotAllowed;
        testing::write_file(volume / "moved", 2000);
        if (!platform::move_to_trash(volume / "moved", home_.path())) return 100;
        const fs::path volume_entry =
            volume / (".Trash-" + std::to_string(::getuid())) / "files" / "moved";
        testing::RecordingSink sink;
        auto result = empty_trash(false, sink);
        int failures = 0;
        const std::string entry = (trash_ / "files" / "entry").string();
        const std::string file = (trash_ / "files" / "file").string();
        const std::string busy = "Device or resource busy (os error 16)";
        std::vector<models::DeleteFailure> failed;
        if (result) failed = result->failed;
        std::sort(failed.begin(), failed.end());
        if (failed != std::vector<models::DeleteFailure>{
                          {entry, "cannot remove " + bound.string() + ": " + busy}, {file, busy}})
            failures |= 1;
        // 10 of the entry went, 7 of the plain file; what is bound there measured nothing.
        if (!result || result->bytes_freed != 17) failures |= 2;
        if (sink.events().empty() || sink.events().back().payload !=
                                         models::to_json(models::DeleteProgress{"", 3, 3, 17, 17}))
            failures |= 4;
        if (!fs::exists(outside / "keep") || fs::file_size(outside / "bound-file") != 300 ||
            fs::exists(trash_ / "files" / "entry" / "f") || !fs::exists(volume_entry))
            failures |= 8;
        ::umount(bound.c_str());
        ::umount((trash_ / "files" / "file").c_str());
        ::umount(volume.path().c_str());
        return failures;
    });
    if (status == testing::kMountingNotAllowed) GTEST_SKIP() << "bind mounts are not allowed here";
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace brindle::cleaner::empty_trash
