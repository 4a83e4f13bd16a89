/*
 * Checks the Library leftovers scan: which names count as owned by an installed application, how
 * bundle identifiers are collected, and which items a scan of a temporary home reports.
 * LibraryHome gives each test a fresh home plus a separate applications folder. Its helpers run
 * scan_app_support over both bundle folders and key the results by their path under Library.
 * Ownership is worked out again on each scan from the bundles present at that moment, so removing
 * a bundle between two scans turns its data unowned.
 */
#include "scanner/app_support.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/plist_file.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner::app_support {
namespace {

namespace fs = std::filesystem;
using testing::make_bundle;
using testing::make_dir;
using testing::PlistForm;
using testing::write_file;

// Expected description of an unowned Application Support item; it is compared character for
// character, so the scanner's wording and this text must change together.
constexpr const char* kUnowned =
    "Leftover Application Support data with no obvious installed owner.";

struct LibraryHome {
    testing::TempDir home;
    testing::TempDir system_apps;
    // Declared after home and system_apps because its initializer reads both: members are built in
    // declaration order, so moving this field up would read TempDirs not yet constructed. The
    // system applications folder is listed before the home's Applications folder.
    std::vector<fs::path> folders{system_apps.path(), home / "Applications"};

    // For example lib("Caches") gives <home>/Library/Caches.
    fs::path lib(const std::string& rel) const { return home / "Library" / rel; }

    std::vector<models::ScanItem> scan(std::span<const std::string> excludes = {},
                                       ScopeList scope = std::nullopt) const {
        // A failed scan is logged as a test failure and then treated as an empty list, so the
        // calling test still runs its own checks.
        auto items = scan_app_support(home.path(), excludes, scope, folders);
        EXPECT_TRUE(items);
        return items.value_or(std::vector<models::ScanItem>{});
    }
    // Path relative to the Library -> item.
    std::map<std::string, models::ScanItem> scan_by_path() const {
        // A std::map sorts by relative path, so tests compare against alphabetical lists whatever
        // the scan order; if two items shared a path, emplace would keep the first.
        std::map<std::string, models::ScanItem> out;
        for (auto& item : scan())
            out.emplace(fs::path(item.path).lexically_relative(home / "Library").string(), item);
        return out;
    }
};

// The table pins the matching rules. An installed id matches itself, any dot-separated prefix
// (com.example), its last part (Editor) and keys that extend it after a dot (.savedState, .agent).
// Matching is case-sensitive and stops at dot boundaries, so Editorial, example and com.exam stay
// unowned. Apple, macOS and com.apple or com.microsoft keys count as owned although no such id is
// installed, but apple and com.applesauce do not.
TEST(AppSupportMatching, KeysAgainstInstalledIdentifiers) {
    const InstalledIds installed{"com.example.Editor", "Solo"};
    struct Case {
        const char* key;
        bool owned;
    };
    const Case cases[] = {
        {"com.example.Editor", true},
        {"com.example", true},
        {"Editor", true},
        {"com.example.Editor.savedState", true},
        {"com.example.Editor.agent", true},
        {"Solo", true},
        {"Solo.helper", true},
        {"COM.EXAMPLE.EDITOR", false},
        {"com.example.Editorial", false},
        {"example", false},
        {"com.exam", false},
        {"com.apple.Safari", true},
        {"com.microsoft.Word", true},
        {"Apple", true},
        {"macOS", true},
        {"apple", false},
        {"com.applesauce", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_matches_installed(c.key, installed), c.owned) << c.key;
    // With no installed ids a bare name is unowned while the com.apple rule still holds, so that
    // rule does not depend on the installed list.
    EXPECT_FALSE(key_matches_installed("Editor", {}));
    EXPECT_TRUE(key_matches_installed("com.apple.x", {}));
}

TEST(AppSupport, InstalledIdentifiersComeFromXmlAndBinaryInfoPlists) {
    LibraryHome fx;
    make_bundle(fx.system_apps.path(), "Editor.app", {{"CFBundleIdentifier", "com.example.Editor"}},
                PlistForm::Binary);
    make_bundle(fx.home / "Applications", "Viewer.app", {{"CFBundleIdentifier", "org.view.Viewer"}},
                PlistForm::Xml);
    // A bundle without CFBundleIdentifier, one whose Info.plist is cut off mid-document and one
    // nested a folder below the scanned level each add nothing, and none of them makes the call
    // fail.
    make_bundle(fx.system_apps.path(), "NoId.app", {{"CFBundleName", "NoId"}});
    make_bundle(fx.system_apps.path(), "Broken.app", {});
    // Overwrites the plist that make_bundle wrote with an unterminated document.
    testing::write_text(fx.system_apps / "Broken.app" / "Contents" / "Info.plist", "<plist><dict>");
    make_bundle(fx.system_apps / "Nested", "Deep.app", {{"CFBundleIdentifier", "com.deep.App"}});
    EXPECT_EQ(installed_ids(fx.folders), (InstalledIds{"com.example.Editor", "org.view.Viewer"}));
}

TEST(AppSupport, ReportsUnownedEntriesOfEveryRoot) {
    LibraryHome fx;
    make_bundle(fx.system_apps.path(), "Editor.app",
                {{"CFBundleIdentifier", "com.example.Editor"}});
    // Of these names, only COM.EXAMPLE.EDITOR and com.example.Editorial are left unowned by the
    // matching rules.
    for (const char* name : {"com.example.Editor", "com.example", "Editor", "COM.EXAMPLE.EDITOR",
                             "com.example.Editorial", "Apple", "com.apple.Music"})
        make_dir(fx.lib("Application Support") / name);
    // Leftover holds a 2000-byte file, so its item's size is the sum of its contents.
    write_file(fx.lib("Application Support") / "Leftover" / "blob", 2000);
    // Hidden files and loose files at a root are reported too; .DS_Store appears with its 6 bytes.
    write_file(fx.lib("Application Support") / ".DS_Store", 6);
    make_dir(fx.lib("Saved Application State") / "com.example.Editor.savedState");
    make_dir(fx.lib("Saved Application State") / "org.gone.App.savedState");
    make_dir(fx.lib("Caches") / "org.gone.App");
    make_dir(fx.lib("Logs") / "Gone");
    make_dir(fx.lib("Containers") / "org.gone.App");
    make_dir(fx.lib("Application Scripts") / "org.gone.App");
    // Preference plists are matched by their name without .plist, so the agent plist is owned
    // through com.example.Editor; notes.txt is not a plist and is expected to be ignored.
    write_file(fx.lib("Preferences") / "com.example.Editor.agent.plist", 5);
    write_file(fx.lib("Preferences") / "org.gone.App.plist", 7);
    write_file(fx.lib("Preferences") / "notes.txt");
    make_dir(fx.lib("Keychains") / "x");  // not a root

    auto items = fx.scan_by_path();
    std::vector<std::string> paths;
    for (const auto& [path, item] : items) paths.push_back(path);
    // One item per unowned entry across the seven roots; Keychains contributes nothing and every
    // owned name is absent.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "Application Scripts/org.gone.App",
                         "Application Support/.DS_Store",
                         "Application Support/COM.EXAMPLE.EDITOR",
                         "Application Support/Leftover",
                         "Application Support/com.example.Editorial",
                         "Caches/org.gone.App",
                         "Containers/org.gone.App",
                         "Logs/Gone",
                         "Preferences/org.gone.App.plist",
                         "Saved Application State/org.gone.App.savedState",
                     }));
    const models::ScanItem& leftover = items.at("Application Support/Leftover");
    EXPECT_EQ(leftover.category, models::Category::AppSupport);
    EXPECT_EQ(leftover.name, "Leftover");
    EXPECT_EQ(leftover.size_bytes, 2000u);
    EXPECT_EQ(leftover.description, kUnowned);
    EXPECT_EQ(leftover.verdict, models::Verdict::Review);
    // Reported as a single item with has_children false even though the folder has contents.
    EXPECT_FALSE(leftover.has_children);
    EXPECT_TRUE(leftover.is_deletable);
    EXPECT_EQ(leftover.related_app, std::nullopt);
    EXPECT_TRUE(leftover.last_modified.has_value());
    const models::ScanItem& pref = items.at("Preferences/org.gone.App.plist");
    EXPECT_EQ(pref.name, "org.gone.App");
    EXPECT_EQ(pref.size_bytes, 7u);
    EXPECT_EQ(pref.description, "Preference plist with no obvious installed owner.");
    EXPECT_EQ(items.at("Application Support/.DS_Store").size_bytes, 6u);

    // Removing the application leaves its data unowned.
    fs::remove_all(fx.system_apps / "Editor.app");
    // The bundle is gone, so the same scan now lists the savedState folder and the agent plist it
    // treated as owned before.
    items = fx.scan_by_path();
    EXPECT_EQ(items.count("Saved Application State/com.example.Editor.savedState"), 1u);
    EXPECT_EQ(items.count("Preferences/com.example.Editor.agent.plist"), 1u);
    // Only the final .plist is dropped from the item name.
    EXPECT_EQ(items.at("Preferences/com.example.Editor.agent.plist").name,
              "com.example.Editor.agent");
}

TEST(AppSupport, GoogleDataIsLiveWhereItLivesAndSilentInCaches) {
    LibraryHome fx;
    for (const char* root : {"Application Support", "Caches", "Containers", "Group Containers",
                             "Logs", "Saved Application State", "Application Scripts"})
        make_dir(fx.lib(root) / "Google");
    auto unowned = fx.scan();
    EXPECT_EQ(unowned.size(), 7u);  // without Google's application: like any other folder

    // Once a com.google.Chrome bundle exists, the Caches, Logs and Saved Application State folders
    // drop out. The four roots that hold live data stay listed as Review items tied to Google,
    // with a warning description.
    make_bundle(fx.system_apps.path(), "Chrome.app", {{"CFBundleIdentifier", "com.google.Chrome"}});
    auto items = fx.scan_by_path();
    std::vector<std::string> paths;
    for (const auto& [path, item] : items) paths.push_back(path);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"Application Scripts/Google", "Application Support/Google",
                                        "Containers/Google", "Group Containers/Google"}));
    const models::ScanItem& google = items.at("Application Support/Google");
    EXPECT_EQ(google.related_app, "Google");
    EXPECT_EQ(google.verdict, models::Verdict::Review);
    EXPECT_EQ(google.description,
              "Live app data (profiles, sign-in, local files). Review before deleting.");
}

TEST(AppSupport, GroupContainersAreOwnedThroughTheirGroupPrefix) {
    LibraryHome fx;
    make_bundle(fx.system_apps.path(), "Editor.app",
                {{"CFBundleIdentifier", "com.example.Editor"}});
    // A group. prefix or a ten-character upper-case prefix such as ABCDE12345. is removed before
    // matching. The same prefix in lower case or one character short is kept, so those folders
    // stay unowned. The com.apple names are owned through the vendor rule once stripped, and
    // org.gone.App has no owner.
    for (const char* name :
         {"group.com.example.Editor", "ABCDE12345.com.example.Editor", "group.com.apple.notes",
          "ABCDE12345.com.apple.shared", "group.org.gone.App", "abcde12345.com.example.Editor",
          "ABCDE1234.com.example.Editor"})
        make_dir(fx.lib("Group Containers") / name);
    // The prefix means nothing outside Group Containers.
    make_dir(fx.lib("Containers") / "group.com.example.Editor");
    std::vector<std::string> paths;
    for (const auto& [path, item] : fx.scan_by_path()) paths.push_back(path);
    EXPECT_EQ(paths, (std::vector<std::string>{"Containers/group.com.example.Editor",
                                               "Group Containers/ABCDE1234.com.example.Editor",
                                               "Group Containers/abcde12345.com.example.Editor",
                                               "Group Containers/group.org.gone.App"}));
}

TEST(AppSupport, ExcludeListAndScope) {
    LibraryHome fx;
    make_dir(fx.lib("Caches") / "pnpm");
    make_dir(fx.lib("Caches") / "other");
    make_dir(fx.lib("Containers") / "a.b.C" / "Data");
    make_dir(fx.lib("Containers") / "x.y.Z");
    // Excludes are absolute paths; of the four folders, Caches/pnpm is dropped, leaving other,
    // a.b.C and x.y.Z.
    const std::vector<std::string> excludes{(fx.lib("Caches") / "pnpm").string()};
    EXPECT_EQ(fx.scan(excludes).size(), 3u);

    // A scope deep inside one container selects the top-level entry that contains it, named a.b.C
    // rather than Data, and drops x.y.Z.
    const std::vector<fs::path> scope{fx.lib("Containers") / "a.b.C" / "Data"};
    auto items = fx.scan({}, std::span(scope));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().name, "a.b.C");
}

}  // namespace
}  // namespace brindle::scanner::app_support
