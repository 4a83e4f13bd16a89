/*
 * Checks the device backup scan of MobileSync/Backup under a home. Each subfolder becomes one
 * Backups item, named from its Info.plist where possible, sized from its contents and ordered
 * oldest modification first. scan_ok runs the scan with optional excludes and scope; it reports
 * any error text as a failure and returns an empty list instead. The tests cover a missing root, a
 * root that is a file, naming fallbacks, ties in time, exclusion and scope.
 */
#include "scanner/backups.hpp"

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/dir_listing.hpp"
#include "support/items.hpp"
#include "support/plist_file.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner::backups {
namespace {

namespace fs = std::filesystem;
using testing::make_dir;
using testing::PlistForm;
using testing::set_mtime;
using testing::write_file;
using testing::write_plist;
using testing::write_text;

// Backup root relative to the home; tests join it to a temporary home.
const fs::path kRoot = "Library/Application Support/MobileSync/Backup";

std::vector<models::ScanItem> scan_ok(const fs::path& home,
                                      std::span<const std::string> excludes = {},
                                      ScopeList scope = std::nullopt) {
    auto items = scan_mobile_backups(home, excludes, scope);
    EXPECT_TRUE(items) << items.error();
    return items.value_or(std::vector<models::ScanItem>{});
}

TEST(MobileBackups, NoBackupRootGivesNothing) {
    testing::TempDir home;
    make_dir(home / "Library/Application Support");
    EXPECT_TRUE(scan_ok(home.path()).empty());
}

TEST(MobileBackups, UnlistableRootIsAnError) {
    testing::TempDir home;
    // A plain file where the folder should be makes the listing fail; the error is the MobileSync
    // prefix followed by the system message.
    write_file(home / kRoot, 5);
    auto items = scan_mobile_backups(home.path(), {}, std::nullopt);
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error(), "MobileSync: Not a directory");
}

TEST(MobileBackups, NamesAndVersionsFromInfoPlist) {
    testing::TempDir home;
    testing::TempDir elsewhere;
    const fs::path root = home / kRoot;
    const std::int64_t now = platform::now_unix_seconds();
    write_plist(root / "aaa/Info.plist",
                {{"Device Name", "Ann's iPhone"}, {"Product Version", "17.2"}}, PlistForm::Binary);
    // Without Device Name, the Target Identifier names the backup.
    write_plist(root / "bbb/Info.plist",
                {{"Target Identifier", "00008030-XYZ"}, {"Product Version", "16.0"}},
                PlistForm::Xml);
    // Device Name is present but not a string: the item falls back to the folder name ccc, and the
    // Target Identifier is not used either.
    write_text(root / "ccc/Info.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>Device Name</key><integer>7</integer>"
               "<key>Target Identifier</key><string>ignored</string>"
               "</dict></plist>\n");
    make_dir(root / "ddd");  // no Info.plist
    // An unparseable Info.plist also falls back to the folder name.
    write_text(root / "eee/Info.plist", "not a plist");
    write_plist(root / "fff/Info.plist", {{"Device Name", "Pad"}}, PlistForm::Xml);
    // fff's size is expected to be Manifest.db plus Info.plist.
    write_file(root / "fff/Manifest.db", 4096);
    write_file(root / "stray.txt", 3);  // files are no backups
    make_dir(elsewhere / "linked");
    // A link to a folder outside the root still counts as a backup, under the link's name ggg.
    fs::create_directory_symlink(elsewhere / "linked", root / "ggg");
    // Distinct ages, oldest last in name order.
    const char* folders[] = {"aaa", "bbb", "ccc", "ddd", "eee", "fff", "ggg"};
    // aaa gets now-1000 and ggg now-7000, so oldest-first order reverses name order: ggg first,
    // aaa last.
    for (int i = 0; i < 7; ++i) set_mtime(root / folders[i], now - 1000 * (i + 1));
    // The target gets the same time ggg was given, so the expected last_modified holds whether the
    // link or its target is read.
    set_mtime(elsewhere / "linked", now - 1000 * 7);

    const auto items = scan_ok(home.path());
    EXPECT_EQ(testing::item_names(items),
              (std::vector<std::string>{"ggg", "Pad", "eee", "ddd", "ccc", "00008030-XYZ",
                                        "Ann's iPhone"}));
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[6].description, "iOS device backup (iOS 17.2)");
    EXPECT_EQ(items[5].description, "iOS device backup (iOS 16.0)");
    EXPECT_EQ(items[3].description, "iOS device backup");
    EXPECT_EQ(items[1].size_bytes, 4096u + fs::file_size(root / "fff/Info.plist"));
    EXPECT_EQ(items[3].size_bytes, 0u);
    EXPECT_EQ(items[6].last_modified, now - 1000);
    EXPECT_EQ(items[0].last_modified, now - 7000);
    for (const auto& item : items) {
        EXPECT_EQ(item.category, models::Category::Backups);
        EXPECT_EQ(item.verdict, models::Verdict::Review);
        EXPECT_EQ(item.related_app, "Finder / iTunes");
        EXPECT_TRUE(item.is_deletable);
        EXPECT_FALSE(item.has_children);
        EXPECT_FALSE(item.last_accessed.has_value());
        // Only the id's length is checked, not its value.
        EXPECT_EQ(item.id.size(), 36u);
    }
    EXPECT_EQ(items[6].path, (root / "aaa").string());
}

TEST(MobileBackups, EqualTimesKeepTheListingOrder) {
    testing::TempDir home;
    const fs::path root = home / kRoot;
    for (const char* name : {"b1", "b2", "b3", "b4"}) make_dir(root / name);
    // A folder name that is not valid UTF-8 is expected to be reported as backup.
    make_dir(root / "\xff");
    std::vector<std::string> listed;
    // The expected order is built from the same listing the scanner sees, so the test does not
    // depend on the file system's order.
    const auto children = platform::list_children(root);
    ASSERT_TRUE(children);
    for (const auto& child : *children) {
        set_mtime(child.path, 1'600'000'000);
        listed.push_back(child.path.filename() == "\xff" ? "backup"
                                                         : child.path.filename().string());
    }
    // Making b3 the only older folder moves it to the front while the tied rest keep their listing
    // order, which requires a stable sort by time.
    set_mtime(root / "b3", 1'500'000'000);
    const auto items = scan_ok(home.path());
    std::erase(listed, "b3");
    listed.insert(listed.begin(), "b3");
    EXPECT_EQ(testing::item_names(items), listed);
}

TEST(MobileBackups, ExclusionAndScope) {
    testing::TempDir home;
    const fs::path root = home / kRoot;
    make_dir(root / "one/Snapshot");
    make_dir(root / "two");
    set_mtime(root / "one", 1000);
    set_mtime(root / "two", 2000);

    // An exclude written with ~/ is resolved against the home.
    const std::vector<std::string> excludes{"~/" + (kRoot / "two").string()};
    EXPECT_EQ(testing::item_names(scan_ok(home.path(), excludes)),
              (std::vector<std::string>{"one"}));

    // A scope above the root keeps every backup, one inside a backup keeps just that backup, and
    // an unrelated one keeps none.
    const std::vector<fs::path> library{home / "Library"};
    EXPECT_EQ(testing::item_names(scan_ok(home.path(), {}, std::span(library))),
              (std::vector<std::string>{"one", "two"}));
    const std::vector<fs::path> inside{root / "one/Snapshot"};
    EXPECT_EQ(testing::item_names(scan_ok(home.path(), {}, std::span(inside))),
              (std::vector<std::string>{"one"}));
    const std::vector<fs::path> elsewhere{home / "Documents"};
    EXPECT_TRUE(scan_ok(home.path(), {}, std::span(elsewhere)).empty());
}

TEST(MobileBackups, ScopeIsTestedBeforeTheRootIsListed) {
    testing::TempDir home;
    // The root is a file, so listing it would fail; an empty success shows the scope was checked
    // first.
    write_file(home / kRoot, 5);
    const std::vector<fs::path> elsewhere{home / "Documents"};
    EXPECT_TRUE(scan_ok(home.path(), {}, std::span(elsewhere)).empty());
}

}  // namespace
}  // namespace brindle::scanner::backups
