#include "walk_index/walk_index.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace brindle::walk_index {
namespace {

namespace fs = std::filesystem;

class WalkIndexTest : public ::testing::Test {
  protected:
    std::string dir(const std::string& name) {
        testing::make_dir(tmp_ / name);
        return (tmp_ / name).string();
    }
    testing::TempDir tmp_;
};

TEST(WalkIndexKey, RawTextWithSlashes) {
    EXPECT_EQ(WalkIndex::key("/a/b"), "/a/b");
    EXPECT_NE(WalkIndex::key("/a/b/"), WalkIndex::key("/a/b"));
    EXPECT_EQ(WalkIndex::key("/a\\b"), "/a/b");
    EXPECT_EQ(WalkIndex::key("/a/\xff"), "/a/\xEF\xBF\xBD");
}

TEST_F(WalkIndexTest, RecordsTimesAndSeesChanges) {
    const std::string d = dir("d");
    testing::write_file(tmp_ / "d/file", 10);
    testing::set_mtime(d, 1700000000);
    WalkIndex index;
    EXPECT_FALSE(index.dir_unchanged(Walk::DevCache, d));
    index.record_dir(Walk::DevCache, d, std::nullopt);
    EXPECT_EQ(index.dirs(Walk::DevCache).at(d), (DirMeta{1700000000, std::nullopt}));
    EXPECT_TRUE(index.dir_unchanged(Walk::DevCache, d));
    EXPECT_EQ(index.cached_size(Walk::DevCache, d), std::nullopt);

    testing::write_file(tmp_ / "d/file", 99);  // rewritten in place: still unchanged
    testing::set_mtime(d, 1700000000);
    EXPECT_TRUE(index.dir_unchanged(Walk::DevCache, d));
    testing::write_file(tmp_ / "d/added");
    EXPECT_FALSE(index.dir_unchanged(Walk::DevCache, d));

    EXPECT_FALSE(index.dir_unchanged(Walk::DevCache, d + "/"));  // a different key

    fs::remove_all(d);
    EXPECT_FALSE(index.dir_unchanged(Walk::DevCache, d));
    index.record_dir(Walk::DevCache, d, 5);  // gone: nothing changes
    EXPECT_EQ(index.dirs(Walk::DevCache).at(d).size, std::nullopt);
    EXPECT_EQ(index.dirs(Walk::DevCache).size(), 1u);

    index.record_dir(Walk::DevCache, (tmp_ / "never").string(), 5);
    EXPECT_EQ(index.dirs(Walk::DevCache).size(), 1u);
}

TEST_F(WalkIndexTest, WalksNeverVouchForEachOther) {
    const std::string home = dir("home");
    WalkIndex index;
    index.record_dir(Walk::DevCache, home, 42);
    EXPECT_TRUE(index.dir_unchanged(Walk::DevCache, home));
    EXPECT_FALSE(index.dir_unchanged(Walk::LargeFiles, home));
    EXPECT_EQ(index.cached_size(Walk::LargeFiles, home), std::nullopt);
    index.record_dir(Walk::LargeFiles, home, std::nullopt);
    EXPECT_TRUE(index.dir_unchanged(Walk::LargeFiles, home));
    EXPECT_EQ(index.cached_size(Walk::DevCache, home), 42u);
}

TEST_F(WalkIndexTest, SizeWithoutNewOneSurvivesOnlyAnUnchangedTime) {
    const std::string d = dir("node_modules");
    testing::set_mtime(d, 1000);
    WalkIndex index;
    index.record_dir(Walk::DevCache, d, 500);
    index.record_dir(Walk::DevCache, d, std::nullopt);
    EXPECT_EQ(index.cached_size(Walk::DevCache, d), 500u) << "same time: the size stays";

    testing::set_mtime(d, 2000);
    index.record_dir(Walk::DevCache, d, std::nullopt);
    EXPECT_EQ(index.cached_size(Walk::DevCache, d), std::nullopt) << "changed: size dropped";
    index.record_dir(Walk::DevCache, d, 3000000);
    EXPECT_EQ(index.cached_size(Walk::DevCache, d), 3000000u);
}

TEST(WalkIndexWithMtime, MatchesRecordDirWithoutReadingTheDirectory) {
    // The paths need not exist: the caller vouches for the time.
    WalkIndex index;
    index.record_dir_mtime(Walk::DevCache, "/p/node_modules", 1000, 500);
    index.record_dir_mtime(Walk::DevCache, "/p/node_modules", 1000, std::nullopt);
    EXPECT_EQ(index.cached_size(Walk::DevCache, "/p/node_modules"), 500u);
    EXPECT_TRUE(index.dir_unchanged_mtime(Walk::DevCache, "/p/node_modules", 1000));
    EXPECT_FALSE(index.dir_unchanged_mtime(Walk::DevCache, "/p/node_modules", 1001));
    EXPECT_FALSE(index.dir_unchanged_mtime(Walk::LargeFiles, "/p/node_modules", 1000));
    index.record_dir_mtime(Walk::DevCache, "/p/node_modules", 2000, std::nullopt);
    EXPECT_EQ(index.cached_size(Walk::DevCache, "/p/node_modules"), std::nullopt);

    index.record_dir_mtime(Walk::DevCache, "/p/old", -5, 1);  // before 1970
    EXPECT_EQ(index.dirs(Walk::DevCache).at("/p/old").mtime, 0);
    EXPECT_TRUE(index.dir_unchanged_mtime(Walk::DevCache, "/p/old", -7));

    index.record_dir_mtime(Walk::DevCache, "/p/caf\xff\\x", 3, std::nullopt);
    EXPECT_EQ(index.dirs(Walk::DevCache).count("/p/caf\xEF\xBF\xBD/x"), 1u);
    EXPECT_TRUE(index.dir_unchanged_mtime(Walk::DevCache, "/p/caf\xff\\x", 3));

    index.checkpoint();
    index.record_dir_mtime(Walk::DevCache, "/p/old", 9, 9);
    index.record_dir_mtime(Walk::DevCache, "/p/new", 9, 9);
    index.rollback();
    EXPECT_EQ(index.dirs(Walk::DevCache).at("/p/old"), (DirMeta{0, 1}));
    EXPECT_EQ(index.dirs(Walk::DevCache).count("/p/new"), 0u);
}

TEST_F(WalkIndexTest, RollbackRestoresTheCheckpoint) {
    const std::string kept = dir("kept");
    const std::string changed = dir("changed");
    const std::string added = dir("added");
    testing::set_mtime(kept, 100);
    testing::set_mtime(changed, 100);
    WalkIndex index;
    index.record_dir(Walk::DevCache, kept, 1);
    index.record_dir(Walk::DevCache, changed, 2);
    const DirMap devcache_before = index.dirs(Walk::DevCache);

    index.checkpoint();
    testing::set_mtime(changed, 200);
    index.record_dir(Walk::DevCache, changed, std::nullopt);
    index.record_dir(Walk::DevCache, changed, 7);
    index.record_dir(Walk::DevCache, added, std::nullopt);
    index.record_dir(Walk::LargeFiles, kept, std::nullopt);
    index.rollback();
    EXPECT_EQ(index.dirs(Walk::DevCache), devcache_before);
    EXPECT_TRUE(index.dirs(Walk::LargeFiles).empty());
    index.rollback();  // no checkpoint open: nothing happens
    EXPECT_EQ(index.dirs(Walk::DevCache), devcache_before);

    index.checkpoint();
    index.record_dir(Walk::DevCache, added, 9);
    index.commit();
    index.rollback();
    EXPECT_EQ(index.cached_size(Walk::DevCache, added), 9u);
}

}  // namespace
}  // namespace brindle::walk_index
