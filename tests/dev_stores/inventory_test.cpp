#include "dev_stores/inventory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "dev_stores/ids.hpp"
#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::inventory {
namespace {

namespace fs = std::filesystem;
using models::StoreKind;
using models::Verdict;
using testing::make_dir;
using testing::write_file;

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

TEST(BuildEntry, AgeThresholdsAtThirtyAndNinetyDays) {
    constexpr std::int64_t kDay = 86'400;
    struct Case {
        std::int64_t age;
        Verdict verdict;
        const char* reason;
        bool deletable;
    };
    const Case cases[] = {
        {30 * kDay - 60, Verdict::Keep, "Recently used", false},
        {30 * kDay + 60, Verdict::Review, "Last touched 30 days ago", true},
        {90 * kDay - 60, Verdict::Review, "Last touched 89 days ago", true},
        {90 * kDay + 60, Verdict::Remove, "Unused for 90 days", true},
        {-10 * kDay, Verdict::Keep, "Recently used", false},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        const fs::path folder = dir / std::to_string(c.age);
        write_file(folder / "a", 7);
        const std::int64_t modified = now() - c.age;
        testing::set_mtime(folder, modified);

        auto entry = build_entry(StoreKind::Npm, "name", folder);
        EXPECT_EQ(entry.verdict, c.verdict) << c.age;
        EXPECT_EQ(entry.reason, c.reason) << c.age;
        EXPECT_EQ(entry.is_deletable, c.deletable) << c.age;
        EXPECT_EQ(entry.last_modified, modified);
        EXPECT_EQ(entry.size_bytes, 7u);
        EXPECT_TRUE(entry.has_children);
        EXPECT_EQ(entry.name, "name");
        EXPECT_EQ(entry.path, folder.string());
        EXPECT_EQ(entry.id, ids::stable_id(StoreKind::Npm, folder.string()));
    }
}

TEST(BuildEntry, UnreadableMetadataCountsAsUnusedForNinetyDays) {
    testing::TempDir dir;
    auto entry = build_entry(StoreKind::Pnpm, "x", dir / "missing");
    EXPECT_EQ(entry.last_modified, std::nullopt);
    EXPECT_EQ(entry.verdict, Verdict::Remove);
    EXPECT_EQ(entry.reason, "Unused for 90 days");
    EXPECT_TRUE(entry.is_deletable);
    EXPECT_EQ(entry.size_bytes, 0u);
    EXPECT_FALSE(entry.has_children);
}

TEST(BuildEntry, TimeBefore1970CountsAsZero) {
    testing::TempDir dir;
    write_file(dir / "old", 3);
    testing::set_mtime(dir / "old", -3 * 86'400);
    auto entry = build_entry(StoreKind::Pnpm, "old", dir / "old");
    EXPECT_EQ(entry.last_modified, 0);
    EXPECT_EQ(entry.verdict, Verdict::Remove);
    EXPECT_EQ(entry.reason, "Unused for " + std::to_string(now() / 86'400) + " days");
    EXPECT_EQ(entry.size_bytes, 3u);
    EXPECT_FALSE(entry.has_children);
}

// A link is an entry of its own: the length of the text it holds and its own time, nothing to
// browse, whatever it points at (a folder, a file, nothing); the subfolders a store descends
// into never include one.
TEST(BuildEntry, ALinkIsMeasuredAsItselfAndNeverBrowsed) {
    testing::TempDir dir;
    write_file(dir / "target/a", 1000);
    write_file(dir / "target.bin", 2000);
    make_dir(dir / "store");
    fs::create_directory_symlink(dir / "target", dir / "store/to-dir");
    fs::create_symlink(dir / "target.bin", dir / "store/to-file");
    fs::create_symlink(dir / "missing", dir / "store/dangling");
    testing::set_age(dir / "target", 200);
    for (const char* name : {"to-dir", "to-file", "dangling"}) {
        const fs::path link = dir / "store" / name;
        auto entry = build_entry(StoreKind::Pnpm, name, link);
        EXPECT_EQ(entry.size_bytes, fs::read_symlink(link).string().size()) << name;
        EXPECT_FALSE(entry.has_children) << name;
        EXPECT_EQ(entry.verdict, Verdict::Keep) << name << ": made just now";
    }
    EXPECT_TRUE(child_dirs(dir / "store").empty());
    const auto listed = sized_subdir_entries(StoreKind::Pnpm, dir / "store");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, (dir / "store/to-dir").string());
    EXPECT_FALSE(listed[0].has_children);
    for (const auto& entry : children_as_entries(StoreKind::Pnpm, dir / "store"))
        EXPECT_LT(entry.size_bytes, 1000u) << entry.name;
}

// A path that is not UTF-8 has the text of its real U+FFFD neighbour: such an entry is listed
// and never deletable, whatever verdict it gets later; the neighbour is deleted as itself.
TEST(BuildEntry, PathTextKeepsBackslashesAndATextThatIsNotExactIsNeverDeletable) {
    testing::TempDir dir;
    const std::string fffd = "\xEF\xBF\xBD";
    write_file(dir / std::string("a\\b\xff") / "f", 1);
    write_file(dir / ("a\\b" + fffd) / "f", 2);
    testing::set_age(dir / std::string("a\\b\xff"), 200);
    testing::set_age(dir / ("a\\b" + fffd), 200);
    auto entries = children_as_entries(StoreKind::Npm, dir.path());
    ASSERT_EQ(entries.size(), 2u);
    std::ranges::sort(entries, {}, &models::StoreEntry::size_bytes);
    const std::string text = dir.path().string() + "/a\\b" + fffd;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.path, text);
        EXPECT_EQ(entry.id, ids::stable_id(StoreKind::Npm, text));
        EXPECT_EQ(entry.verdict, Verdict::Remove) << "files of 200 days";
    }
    EXPECT_EQ(entries[0].name, "item");
    EXPECT_FALSE(entries[0].is_deletable || entries[0].has_children || entries[0].path_exact);
    EXPECT_FALSE(with_verdict(entries[0], Verdict::Review, "look").is_deletable);
    EXPECT_EQ(entries[1].name, "a\\b" + fffd);
    EXPECT_TRUE(entries[1].is_deletable && entries[1].has_children);
}

TEST(WithVerdict, SetsDeletableFromTheVerdictAlone) {
    auto entry = models::StoreEntry{};
    entry.verdict = Verdict::Remove;
    entry.is_deletable = true;
    entry.name = "kept";
    auto kept = with_verdict(entry, Verdict::Keep, "why");
    EXPECT_FALSE(kept.is_deletable);
    EXPECT_EQ(kept.reason, "why");
    EXPECT_EQ(kept.name, "kept");
    auto reviewed = with_verdict(kept, Verdict::Review, "look");
    EXPECT_TRUE(reviewed.is_deletable);
    EXPECT_EQ(reviewed.verdict, Verdict::Review);
}

TEST(ChildDirs, DirectoriesInListingOrderNeverALinkToOne) {
    testing::TempDir dir;
    for (const char* name : {"b", "a", "c"}) make_dir(dir / "f" / name);
    write_file(dir / "f/file", 4);
    make_dir(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", dir / "f/to-dir");
    fs::create_symlink(dir / "f/file", dir / "f/to-file");
    fs::create_symlink(dir / "missing", dir / "f/dangling");

    std::vector<fs::path> listed;
    for (const auto& child : fs::directory_iterator(dir / "f"))
        if (child.is_directory() && !child.is_symlink()) listed.push_back(child.path());
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(child_dirs(dir / "f"), listed);
}

TEST(ChildDirs, NothingForFilesAndMissingFolders) {
    testing::TempDir dir;
    write_file(dir / "file", 4);
    EXPECT_TRUE(child_dirs(dir / "file").empty());
    EXPECT_TRUE(child_dirs(dir / "missing").empty());
    EXPECT_TRUE(children_as_entries(StoreKind::Pip, dir / "missing").empty());
    EXPECT_TRUE(children_as_entries(StoreKind::Pip, dir / "file").empty());
}

TEST(ChildrenAsEntries, LeavesOutWhatMeasuresZero) {
    testing::TempDir dir;
    make_dir(dir / "f/empty");
    write_file(dir / "f/zero", 0);
    write_file(dir / "f/data.bin", 12);
    write_file(dir / "f/pkg/x", 3);
    auto entries = children_as_entries(StoreKind::Pip, dir / "f");
    std::vector<std::string> names = testing::entry_names(entries);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data.bin", "pkg"}));
}

TEST(SizedSubdirEntries, NamesWithPrefixAndSuffixAndDropsEmptyFolders) {
    testing::TempDir dir;
    write_file(dir / "npx/abc/f", 2);
    make_dir(dir / "npx/empty");
    write_file(dir / "npx/loose-file", 9);
    auto entries = sized_subdir_entries(StoreKind::Npm, dir / "npx", "npx leftover (", ")");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "npx leftover (abc)");
    EXPECT_EQ(entries[0].size_bytes, 2u);
}

}  // namespace
}  // namespace brindle::dev_stores::inventory
