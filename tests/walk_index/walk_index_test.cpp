#include "walk_index/walk_index.hpp"

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "support/temp_home.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace brindle::walk_index {
namespace {

namespace fs = std::filesystem;

class WalkIndexTest : public ::testing::Test {
  protected:
    // A folder made a while ago: one stamped with the second it is recorded in is never taken.
    std::string dir(const std::string& name) {
        testing::make_dir(tmp_ / name);
        testing::age_folders(tmp_ / name);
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

// Times are whole seconds: a folder whose time is the second it is recorded in may change again
// within that second and keep its time, so it is never taken as it stands.
TEST_F(WalkIndexTest, NoFolderIsRecordedWithATimeOfTheWalksOwnSecondOrLater) {
    const std::int64_t now = platform::file_clock_unix_seconds();
    const std::string fresh = (tmp_ / "fresh").string();
    testing::make_dir(fresh);
    testing::set_mtime(fresh, now + 1);  // the second being recorded, or one after it
    WalkIndex index;
    index.record_dir(Walk::DevCache, fresh, 5);
    EXPECT_EQ(index.dirs(Walk::DevCache).count(fresh), 0u);
    EXPECT_FALSE(index.dir_unchanged(Walk::DevCache, fresh));

    // A record made earlier goes when the folder is recorded again with such a time: the next
    // walk must look.
    const std::string d = dir("d");
    index.record_dir(Walk::LargeFiles, d, std::nullopt);
    ASSERT_TRUE(index.dir_unchanged(Walk::LargeFiles, d));
    index.checkpoint();
    index.record_dir_mtime(Walk::LargeFiles, d, now + 3600, std::nullopt);
    EXPECT_EQ(index.dirs(Walk::LargeFiles).count(d), 0u);
    index.rollback();
    EXPECT_EQ(index.dirs(Walk::LargeFiles).count(d), 1u);

    // From the start of a walk on, what changed since it started counts too.
    index.start_walk(now - 100);
    index.record_dir_mtime(Walk::DevCache, "/p/since", now - 100, 1);
    index.record_dir_mtime(Walk::DevCache, "/p/before", now - 101, 1);
    EXPECT_EQ(index.dirs(Walk::DevCache).count("/p/since"), 0u);
    EXPECT_EQ(index.dirs(Walk::DevCache).at("/p/before"), (DirMeta{now - 101, 1}));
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
    index.forget_dir(Walk::DevCache, kept);
    index.forget_dir(Walk::DevCache, dir("never-recorded"));
    EXPECT_EQ(index.cached_size(Walk::DevCache, kept), std::nullopt);
    index.rollback();
    EXPECT_EQ(index.dirs(Walk::DevCache), devcache_before);
    EXPECT_TRUE(index.dirs(Walk::LargeFiles).empty());
    index.rollback();  // no checkpoint open: nothing happens
    EXPECT_EQ(index.dirs(Walk::DevCache), devcache_before);

    // Re-recording an unchanged directory beside a change: the rollback still restores both.
    index.checkpoint();
    index.record_dir(Walk::DevCache, kept, 1);
    index.set_record(Walk::DevCache, WalkIndex::key(changed), DirMeta{100, 2});
    index.set_record(Walk::DevCache, WalkIndex::key(kept), DirMeta{5, 5});
    index.rollback();
    EXPECT_EQ(index.dirs(Walk::DevCache), devcache_before);

    index.checkpoint();
    index.record_dir(Walk::DevCache, added, 9);
    index.commit();
    index.rollback();
    EXPECT_EQ(index.cached_size(Walk::DevCache, added), 9u);
}

using models::Category;

class WalkIndexFileTest : public ::testing::Test {
  protected:
    fs::path file() const { return home_ / ".brindle/walk-index.json"; }
    void write(const std::string& text) { testing::write_text(file(), text); }
    testing::TempHome home_;
};

TEST_F(WalkIndexFileTest, FirstSaveCreatesDirectoryAndWritesCompactForm) {
    WalkIndex index = load();
    EXPECT_TRUE(index.dirs(Walk::DevCache).empty());
    EXPECT_TRUE(index.completed_categories().empty());
    index.set_record(Walk::DevCache, "/p/node_modules", DirMeta{1700000000, 2048});
    index.set_record(Walk::LargeFiles, "/p", DirMeta{-5, std::nullopt});
    index.add_completed_category(Category::LargeFiles);
    index.add_completed_category(Category::DevCache);
    index.add_completed_category(Category::LargeFiles);
    ASSERT_TRUE(index.save());
    EXPECT_EQ(testing::read_text(file()),
              R"({"version":1,"dirs":{"/p/node_modules":{"mtime":1700000000,"size":2048}},)"
              R"("completedCategories":["LargeFiles","DevCache"],)"
              R"("largeFilesDirs":{"/p":{"mtime":-5}}})");
    EXPECT_EQ(index_path(), file());

    const WalkIndex back = load();
    EXPECT_EQ(back.dirs(Walk::DevCache), index.dirs(Walk::DevCache));
    EXPECT_EQ(back.dirs(Walk::LargeFiles), index.dirs(Walk::LargeFiles));
    EXPECT_EQ(back.completed_categories(), index.completed_categories());
}

TEST_F(WalkIndexFileTest, KeysOfAnyBytesAndManyRecordsLoadBack) {
    using namespace std::string_literals;
    WalkIndex index;
    for (const std::string& path : {"/a\0b"s, "/a\0"s, "/caf\xff"s, "/q\"\\x\n"s, ""s})
        index.set_record(Walk::DevCache, WalkIndex::key(path), DirMeta{1, 2});
    // More records than the loader's estimate from the file's size, in both maps.
    for (int i = 0; i < 3000; ++i) {
        index.set_record(i % 2 == 0 ? Walk::DevCache : Walk::LargeFiles, "/" + std::to_string(i),
                         DirMeta{i, std::nullopt});
    }
    ASSERT_TRUE(index.save());
    const WalkIndex back = load();
    EXPECT_EQ(back.dirs(Walk::DevCache).size(), 1505u);
    EXPECT_EQ(back.dirs(Walk::DevCache), index.dirs(Walk::DevCache));
    EXPECT_EQ(back.dirs(Walk::LargeFiles), index.dirs(Walk::LargeFiles));
    EXPECT_EQ(back.dirs(Walk::DevCache).count("/a\0b"s), 1u);
    EXPECT_EQ(back.dirs(Walk::DevCache).count("/caf\xEF\xBF\xBD"), 1u);
    EXPECT_EQ(back.dirs(Walk::DevCache).count("/q\"/x\n"), 1u);
}

TEST_F(WalkIndexFileTest, ReadsTheFormWithoutWalkSeparationAndSkipsUndeclaredKeys) {
    write(R"({"extra":{"a":[1,{"b":null}]},"completedCategories":["NodeModules","Trash"],)"
          R"("dirs":{"/a":{"size":7,"note":{"mtime":9},"mtime":3},"/b/":{"mtime":4,"size":null}},)"
          R"("version":1})");
    const WalkIndex index = load();
    EXPECT_EQ(index.dirs(Walk::DevCache).at("/a"), (DirMeta{3, 7}));
    EXPECT_EQ(index.dirs(Walk::DevCache).at("/b/"), (DirMeta{4, std::nullopt}));
    EXPECT_TRUE(index.dirs(Walk::LargeFiles).empty());
    EXPECT_EQ(index.completed_categories(),
              (std::vector<Category>{Category::DevCache, Category::Trash}));

    write(R"({"version":1,"dirs":{"/a":{"mtime":3}}})");
    EXPECT_TRUE(load().completed_categories().empty());
    EXPECT_EQ(load().dirs(Walk::DevCache).size(), 1u);
}

TEST_F(WalkIndexFileTest, ARepeatedDirectoryKeepsItsLastRecord) {
    write(R"({"x":1,"y":{"k":1,"m":[{"k":1},{"k":2}]},"version":1,"z":[],)"
          R"("dirs":{"/a":{"mtime":1,"size":5},"/b":{"n":1,"mtime":4,"o":{"m":1,"n":2}},)"
          R"("/a":{"mtime":2}},"largeFilesDirs":{"/c":{"mtime":6},"/c":{"mtime":7,"size":8}}})");
    const WalkIndex index = load();
    EXPECT_EQ(index.dirs(Walk::DevCache),
              (DirMap{{"/a", DirMeta{2, std::nullopt}}, {"/b", DirMeta{4, std::nullopt}}}));
    EXPECT_EQ(index.dirs(Walk::LargeFiles), (DirMap{{"/c", DirMeta{7, 8}}}));
}

TEST_F(WalkIndexFileTest, DamagedFilesLoadEmpty) {
    const std::vector<std::string> damaged = {
        "",
        "not json",
        R"({"version":2,"dirs":{}})",
        R"({"dirs":{"/a":{"mtime":1}}})",
        R"({"version":1})",
        R"({"version":1,"dirs":{"/a":{"size":1}}})",
        R"({"version":1,"dirs":{"/a":{"mtime":1.5}}})",
        R"({"version":1,"dirs":{"/a":{"mtime":9223372036854775808}}})",
        R"({"version":1,"dirs":{"/a":{"mtime":1,"size":-1}}})",
        R"({"version":1,"version":1,"dirs":{}})",
        R"({"version":1,"dirs":{"/a":{"mtime":1,"mtime":1}}})",
        R"({"version":1,"dirs":{"/a":{"mtime":1,"size":1,"size":1}}})",
        R"({"version":1,"dirs":{},"dirs":{}})",
        R"({"version":1,"dirs":{},"largeFilesDirs":{},"largeFilesDirs":{}})",
        R"({"version":1,"dirs":{},"completedCategories":[],"completedCategories":[]})",
        R"({"version":1,"dirs":{"/a":{"mtime":1},"/a":{"size":2}}})",
        R"({"version":1,"dirs":{"/a":[1,2]}})",
        R"({"version":1,"dirs":[]})",
        R"({"version":1,"dirs":{},"completedCategories":["Nope"]})",
        R"({"version":1,"dirs":{},"completedCategories":null})",
        R"({"version":"1","dirs":{}})",
        R"({"version":4294967297,"dirs":{}})",
        R"({"version":1,"dirs":{}} {})",
        R"({"version":1,"dirs":{},"largeFilesDirs":{"/a":{}}})",
        R"([1,{}])",
        // A key twice in one object, declared by the record or not.
        R"({"x":1,"x":2,"version":1,"dirs":{}})",
        R"({"version":1,"dirs":{"/a":{"mtime":1,"n":1,"n":1}}})",
        R"({"version":1,"dirs":{},"x":{"k":1,"k":2}})",
        // Anything but white space after the document, a NUL included.
        std::string(R"({"version":1,"dirs":{}})") + '\0',
        std::string(R"({"version":1,"dirs":{}})") + std::string("\0garbage", 8),
        R"({"version":1,"dirs":{}}x)",
        // Skipped values are still JSON.
        R"({"version":1,"dirs":{},"x":tru})",
        R"({"version":1,"dirs":{},"x":[1,]})",
        R"({"version":1,"dirs":{},"x":"\q"})",
        // Nesting beyond the limit, even where nothing is read.
        R"({"version":1,"dirs":{},"x":)" + std::string(512, '[') + std::string(512, ']') + "}",
        R"({"version":1,"dirs":{"/a":{"mtime":1,"x":)" + std::string(1000000, '[') +
            std::string(1000000, ']') + "}}}",
    };
    for (const std::string& text : damaged) {
        write(text);
        const WalkIndex index = load();
        EXPECT_TRUE(index.dirs(Walk::DevCache).empty() && index.dirs(Walk::LargeFiles).empty() &&
                    index.completed_categories().empty())
            << text;
    }
    // Nesting up to the limit is read.
    write(R"({"version":1,"dirs":{"/a":{"mtime":1}},"x":)" + std::string(511, '[') +
          std::string(511, ']') + "}");
    EXPECT_EQ(load().dirs(Walk::DevCache).size(), 1u);
    // A damaged file of 20 GB (sparse, all NUL) is refused without being read.
    fs::resize_file(file(), std::uintmax_t{20} << 30);
    EXPECT_TRUE(load().dirs(Walk::DevCache).empty());
    // So is a pipe in the file's place, which would never end a read.
    fs::remove(file());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_TRUE(load().dirs(Walk::DevCache).empty());
    // A folder where the file belongs reads as empty too, and the next save still reports.
    fs::remove(file());
    testing::make_dir(file());
    EXPECT_TRUE(load().dirs(Walk::DevCache).empty());
    auto saved = WalkIndex().save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("write walk-index: ")) << saved.error();
}

TEST_F(WalkIndexFileTest, SaveErrorsKeepTheirPrefixes) {
    testing::write_text(home_ / ".brindle", "a file where the folder belongs");
    auto saved = WalkIndex().save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("create walk-index dir: ")) << saved.error();

    // The data folder a link: nothing is made through it.
    fs::remove(home_ / ".brindle");
    fs::create_directory_symlink(home_ / "elsewhere", home_ / ".brindle");
    saved = WalkIndex().save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "create walk-index dir: Too many levels of symbolic links");
    EXPECT_FALSE(fs::exists(home_ / "elsewhere"));
    fs::remove(home_ / ".brindle");

    fs::remove_all(home_ / ".brindle");
    testing::make_dir(home_ / ".ambervale");
    ASSERT_TRUE(WalkIndex().save());
    EXPECT_TRUE(fs::exists(home_ / ".ambervale/walk-index.json"));
}

TEST_F(WalkIndexFileTest, RolledBackScanLeavesTheSavedIndexAsBefore) {
    testing::TempDir tree;
    testing::make_dir(tree / "project/node_modules");
    const std::string project = (tree / "project").string();
    const std::string deps = (tree / "project/node_modules").string();
    testing::set_mtime(project, 1000);
    WalkIndex index;
    index.record_dir(Walk::DevCache, project, std::nullopt);
    index.add_completed_category(Category::Dotfiles);
    ASSERT_TRUE(index.save());
    const WalkIndex before = load();

    // A scan records what it passes, then is cancelled; the drain still saves.
    index.checkpoint();
    testing::write_file(tree / "project/new-file");
    index.record_dir(Walk::DevCache, project, std::nullopt);
    index.record_dir(Walk::DevCache, deps, 4096);
    index.record_dir(Walk::LargeFiles, project, std::nullopt);
    index.add_completed_category(Category::DevCache);
    index.rollback();
    ASSERT_TRUE(index.save());

    const WalkIndex after = load();
    EXPECT_EQ(after.dirs(Walk::DevCache), before.dirs(Walk::DevCache));
    EXPECT_TRUE(after.dirs(Walk::LargeFiles).empty());
    EXPECT_EQ(after.completed_categories(), before.completed_categories());
    EXPECT_FALSE(after.dir_unchanged(Walk::DevCache, project)) << "the change is seen next time";
}

}  // namespace
}  // namespace brindle::walk_index
