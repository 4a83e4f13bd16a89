#include "platform/dir_listing.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

TEST(ListChildren, OneLevelWithListingKindsAndFollowedDirectoryFlag) {
    testing::TempDir dir;
    testing::write_file(dir / "d/sub/deep/file", 1);
    testing::write_file(dir / "d/file", 1);
    fs::create_symlink(dir / "d/sub", dir / "d/to-dir");
    fs::create_symlink(dir / "d/file", dir / "d/to-file");
    fs::create_symlink(dir / "d", dir / "root-link");

    std::map<std::string, std::pair<EntryKind, bool>> seen;
    auto children = list_children(dir / "root-link");
    ASSERT_TRUE(children.has_value()) << children.error();
    for (const DirChild& child : *children) {
        EXPECT_EQ(child.path.parent_path(), dir / "root-link");
        seen[child.path.filename().string()] = {child.kind, child.is_directory};
    }
    const std::map<std::string, std::pair<EntryKind, bool>> expected = {
        {"sub", {EntryKind::Directory, true}},
        {"file", {EntryKind::File, false}},
        {"to-dir", {EntryKind::Symlink, true}},
        {"to-file", {EntryKind::Symlink, false}},
    };
    EXPECT_EQ(seen, expected);
}

TEST(ListChildren, NothingAndNoFailureForAFileOrAMissingPath) {
    testing::TempDir dir;
    testing::write_file(dir / "file", 3);
    EXPECT_TRUE(list_children(dir / "file").value().empty());
    EXPECT_TRUE(list_children(dir / "missing").value().empty());
}

}  // namespace
}  // namespace brindle::platform
