#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "dev_stores/cache.hpp"
#include "dev_stores/listing.hpp"
#include "models/json.hpp"
#include "platform/dir_walker.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores {
namespace {

namespace fs = std::filesystem;

// The names of `dir`'s entries in the order the directory lists them.
std::vector<std::string> listing_order(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

std::vector<std::string> folder_names(const models::FolderListing& listing) {
    std::vector<std::string> names;
    for (const auto& folder : listing.folders) names.push_back(folder.name);
    return names;
}

template <class Entries>
std::vector<std::string> names_of(const Entries& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

TEST(ClassifyDirEntry, OnlyAFolderItselfIsAFolderNeverALinkToOne) {
    testing::TempDir dir;
    const fs::path top = dir / "top";
    testing::make_dir(top / "folder");
    testing::write_file(top / "file", 1);
    fs::create_directory_symlink(top / "folder", top / "to_folder");
    fs::create_symlink(top / "to_folder", top / "to_link_to_folder");
    fs::create_symlink(top / "file", top / "to_file");
    fs::create_symlink(top / "missing", top / "broken");
    std::vector<std::pair<std::string, bool>> seen;
    platform::walk_tree(top, [&](const platform::WalkEntry& entry, platform::DirWalker&) {
        if (entry.depth == 0) return platform::WalkAction::Continue;
        auto classified = classify_dir_entry(entry);
        EXPECT_TRUE(classified) << entry.name;
        if (classified) {
            EXPECT_EQ(classified->path, top / std::string(entry.name));
            seen.emplace_back(std::string(entry.name), classified->is_dir);
        }
        return platform::WalkAction::SkipDescend;
    });
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<std::string, bool>> expected{
        {"broken", false},  {"file", false},      {"folder", true},
        {"to_file", false}, {"to_folder", false}, {"to_link_to_folder", false}};
    EXPECT_EQ(seen, expected);

    platform::WalkEntry unreadable;
    unreadable.path = "/nowhere";
    unreadable.kind = platform::EntryKind::Unreadable;
    EXPECT_FALSE(classify_dir_entry(unreadable));
}

TEST(FolderListing, SubfoldersLargestFirstWithTiesInListingOrderAndFilesSummed) {
    testing::TempHome home;
    const fs::path dir = home / "top";
    testing::write_file(dir / "five-a" / "x", 5);
    testing::write_file(dir / "nine" / "deep" / "x", 9);
    testing::write_file(dir / "five-b" / "x", 5);
    testing::write_file(dir / ".cache" / "x", 5);
    testing::make_dir(dir / "empty");
    testing::write_file(dir / "three", 3);
    testing::write_file(dir / "four", 4);

    auto listing = walk_listing(dir);
    ASSERT_TRUE(listing) << listing.error();
    std::vector<std::string> fives;
    for (const auto& name : listing_order(dir))
        if (name == "five-a" || name == "five-b" || name == ".cache") fives.push_back(name);
    std::vector<std::string> expected = {"nine"};
    expected.insert(expected.end(), fives.begin(), fives.end());
    expected.push_back("empty");
    EXPECT_EQ(folder_names(*listing), expected);
    EXPECT_EQ(listing->folders[0].path, (dir / "nine").string());
    EXPECT_EQ(listing->folders[0].size_bytes, 9u);
    EXPECT_EQ(listing->files, (models::FolderFilesAggregate{2, 7}));
}

// A link is measured as itself, the length of the text it holds (what deleting it frees), and
// is never a folder to browse: nothing of what it points at is listed or counted, in the
// listing, the file pages or the paths of the loose files.
TEST(FolderListing, LinksCountAsThemselvesNeverAsTheirTargets) {
    testing::TempHome home;
    const fs::path dir = home / "Downloads";
    const fs::path documents = home / "Documents";
    testing::write_file(documents / "big", 100);
    testing::write_file(home / "target.bin", 2000);
    testing::write_file(dir / "real" / "x", 7);
    fs::create_directory_symlink(documents, dir / "docs");
    fs::create_symlink(dir / "docs", dir / "to-link-to-dir");
    fs::create_symlink(home / "target.bin", dir / "to-file");
    fs::create_symlink(home / "missing", dir / "broken");
    auto own = [](const fs::path& link) { return fs::read_symlink(link).string().size(); };
    const std::uint64_t links = own(dir / "docs") + own(dir / "to-link-to-dir") +
                                own(dir / "to-file") + own(dir / "broken");

    auto listing = walk_listing(dir);
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(listing->folders,
              (std::vector<models::SubfolderEntry>{{"real", (dir / "real").string(), 7}}));
    EXPECT_EQ(listing->files, (models::FolderFilesAggregate{4, links}));

    auto files = collect_immediate_files(dir);
    ASSERT_TRUE(files) << files.error();
    ASSERT_EQ(files->size(), 4u);
    for (const auto& file : *files) {
        EXPECT_EQ(file.path, (dir / file.name).string());
        EXPECT_EQ(file.size_bytes, own(dir / file.name)) << file.name;
    }
    const auto page = list_files_page(dir, 0, 0).value();
    EXPECT_EQ(page.total_bytes, links);

    // A folder cached before it was swapped for a link is walked again, not served.
    const std::string key = dir.string();
    fs::remove_all(dir / "real");
    testing::write_file(home / "elsewhere" / "y", 30);
    fs::create_directory_symlink(home / "elsewhere", dir / "real");
    ASSERT_TRUE(cache::save_folder(
        key, {{{"real", (dir / "real").string(), 7}}, models::FolderFilesAggregate{4, links}}));
    const auto served = list_folders_for_path(key).value();
    EXPECT_TRUE(served.folders.empty());
    EXPECT_EQ(served.files->count, 5u);
}

// Names from archives made elsewhere: a backslash is part of the name, so each entry is given as
// its own path; a name that is not UTF-8 has no text that names it alone (its U+FFFD is also a
// real name beside it), so it is listed with the path "".
TEST(FolderListing, EveryEntryHasItsOwnPathAndANameThatIsNotUtf8HasNone) {
    testing::TempHome home;
    const fs::path dir = home / "Downloads";
    const std::string fffd = "\xEF\xBF\xBD";
    testing::write_awkward_names(dir);
    testing::write_file(dir / "dir\xff" / "x", 8);

    auto listing = walk_listing(dir);
    ASSERT_TRUE(listing) << listing.error();
    std::vector<models::SubfolderEntry> folders = listing->folders;
    std::ranges::sort(folders, {}, &models::SubfolderEntry::size_bytes);
    EXPECT_EQ(folders, (std::vector<models::SubfolderEntry>{
                           {"a\\b", (dir / "a\\b").string(), 4},
                           {"dir" + fffd, "", 8},
                           {"photos", (dir / "photos").string(), 30},
                           {"a", (dir / "a").string(), 50},
                       }));

    auto files = collect_immediate_files(dir);
    ASSERT_TRUE(files) << files.error();
    std::vector<models::FolderFileEntry> sorted = *files;
    std::ranges::sort(sorted, {}, &models::FolderFileEntry::size_bytes);
    EXPECT_EQ(sorted, (std::vector<models::FolderFileEntry>{
                          {"\\", (dir / "\\").string(), 1},
                          {"photos\\", (dir / "photos\\").string(), 2},
                          {"twin" + fffd + ".bin", (dir / ("twin" + fffd + ".bin")).string(), 6},
                          {"twin" + fffd + ".bin", "", 7},
                      }));
    EXPECT_EQ(list_files_page(dir, 0, 0).value().total_count, 4u);
}

// A listing cached by an older build, with a backslash given as "/" or a name's lossy text as
// its path, is never served: the folder is walked again and the cache made right.
TEST(FolderListing, AListingCachedInTheOldFormIsWalkedAgain) {
    testing::TempHome home;
    const fs::path dir = home / "top";
    const std::string fffd = "\xEF\xBF\xBD";
    testing::write_file(dir / "a\\b" / "x", 4);
    testing::write_file(dir / "bad\xff" / "x", 3);
    testing::write_file(dir / "plain" / "x", 2);
    const std::string key = dir.string();
    const models::FolderListing current = walk_listing(dir).value();

    const models::FolderListing plain{{{"plain", (dir / "plain").string(), 2}}, std::nullopt};
    for (const models::FolderListing& old : {
             models::FolderListing{{{"a\\b", (dir / "a/b").string(), 4}}, std::nullopt},
             models::FolderListing{{{"bad" + fffd, (dir / ("bad" + fffd)).string(), 3}},
                                   std::nullopt},
         }) {
        ASSERT_TRUE(cache::save_folder(key, old));
        EXPECT_EQ(list_folders_for_path(key).value(), current);
        EXPECT_EQ(cache::load_folder(key).value(), current);
    }
    // One in the current form is served as it is, whatever the folder holds now.
    ASSERT_TRUE(cache::save_folder(key, plain));
    EXPECT_EQ(list_folders_for_path(key).value(), plain);
}

TEST(FolderListing, NoFilesIsNullAndWhatIsNoDirectoryIsEmpty) {
    testing::TempHome home;
    testing::make_dir(home / "top" / "only");
    testing::write_file(home / "plain", 3);
    EXPECT_EQ(models::to_json(walk_listing(home / "top").value()),
              R"({"folders":[{"name":"only","path":")" + (home / "top" / "only").string() +
                  R"(","sizeBytes":0}],"files":null})");
    for (const fs::path& path : {home / "missing", home / "plain"}) {
        EXPECT_EQ(walk_listing(path).value(), models::FolderListing{}) << path;
        EXPECT_TRUE(collect_immediate_files(path).value().empty()) << path;
        EXPECT_EQ(list_files_page(path, 0, 0).value(), models::FolderFilesPage{}) << path;
    }
}

TEST(FolderListing, ListingsAreCachedUnderThePathTextAsGiven) {
    testing::TempHome home;
    const fs::path dir = home / "top";
    testing::write_file(dir / "sub" / "x", 5);
    const std::string key = dir.string();

    auto first = list_folders_for_path(key);
    ASSERT_TRUE(first) << first.error();
    testing::write_file(dir / "later", 8);
    EXPECT_EQ(list_folders_for_path(key).value(), *first);
    // Another spelling of the same folder is walked afresh.
    EXPECT_EQ(list_folders_for_path(key + "/").value().files, (models::FolderFilesAggregate{1, 8}));

    const std::string missing = (home / "missing").string();
    EXPECT_EQ(list_folders_for_path(missing).value(), models::FolderListing{});
    auto keys = cache::cached_folder_paths().value();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{missing, key, key + "/"}));
}

// A folder or a pipe in the cache's place is no cache: the folder is walked and listed, and the
// pipe is never waited on.
TEST(FolderListing, SomethingOtherThanAFileInTheCachesPlaceStillGivesTheListing) {
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "a pipe");
        testing::TempHome home;
        const fs::path cache = home / ".brindle" / "dev-stores" / "folders.json";
        testing::write_file(home / "listed" / "sub" / "f", 3);
        testing::make_dir(cache.parent_path());
        if (folder)
            testing::make_dir(cache);
        else
            ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0);
        const std::string listed = (home / "listed").string();
        for (int round = 0; round < 2; ++round) {
            auto listing = list_folders_for_path(listed);
            ASSERT_TRUE(listing) << listing.error();
            EXPECT_EQ(folder_names(*listing), std::vector<std::string>{"sub"});
        }
        EXPECT_EQ(fs::is_directory(cache), folder);
    }
}

TEST(FilePages, LargestFirstThenNameInByteOrder) {
    testing::TempDir dir;
    for (const char* name : {"b.log", "a.log", "a.txt", "a", "\xC3\xA9", "z"})
        testing::write_file(dir / name, 2);
    testing::write_file(dir / "big", 9);
    testing::make_dir(dir / "folder");
    auto page = list_files_page(dir.path(), 0, 0);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(names_of(page->entries),
              (std::vector<std::string>{"big", "a", "a.log", "a.txt", "b.log", "z", "\xC3\xA9"}));
    EXPECT_EQ(page->total_count, 7u);
    EXPECT_EQ(page->total_bytes, 21u);
    EXPECT_FALSE(page->has_more);
}

TEST(FilePages, PagesByOffsetAndLimit) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t files, offset, limit, taken;
        bool has_more;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false},      {20, 0, 0, 20, false},   {20, 19, 0, 1, false},
        {45, 0, 0, 20, true},     {45, 20, 0, 20, true},   {45, 40, 0, 5, false},
        {45, 45, 0, 0, false},    {45, 50, 0, 0, false},   {45, 3, 10, 10, true},
        {45, 1, kMax, 44, false}, {45, kMax, 0, 0, false}, {45, kMax, kMax, 0, false},
    };
    testing::TempDir dir;
    std::uint64_t made = 0;
    auto all = list_files_page(dir.path(), 0, 0).value();
    for (const Case& c : cases) {
        if (made < c.files) {
            for (; made < c.files; ++made)
                testing::write_file(dir / ("f" + std::to_string(100 + made)), made % 4);
            all = list_files_page(dir.path(), 0, kMax).value();
        }
        auto page = list_files_page(dir.path(), c.offset, c.limit);
        ASSERT_TRUE(page) << page.error();
        const std::string at = std::to_string(c.files) + " files, offset " +
                               std::to_string(c.offset) + ", limit " + std::to_string(c.limit);
        ASSERT_EQ(page->entries.size(), c.taken) << at;
        EXPECT_EQ(page->has_more, c.has_more) << at;
        EXPECT_EQ(page->total_count, c.files) << at;
        EXPECT_EQ(page->total_bytes, all.total_bytes) << at;
        for (std::uint64_t i = 0; i < c.taken; ++i)
            EXPECT_EQ(page->entries[i], all.entries[c.offset + i]) << at;
    }
}

}  // namespace
}  // namespace brindle::dev_stores
