/*
 * Tests the home-Library cache scanner in three layers. parse_process_list turns ps output into
 * lower-cased program names, and name_looks_running matches a folder name against those names.
 * scan_system_cache lists folders and old logs under Caches, Logs and Saved Application State,
 * leaving out what a running program seems to own. Each scan test builds a fake home in a TempDir
 * and fixes the running set, either with a scripted ps from FakeTools or with a PATH that holds no
 * ps. The scan tests check root order, item fields, sizes and texts, how an unlistable root fails
 * the whole scan, and how excludes and a scope narrow it.
 */
#include "scanner/system_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/fake_tools.hpp"
#include "support/items.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner::system_cache {
namespace {

namespace fs = std::filesystem;
using testing::make_dir;
using testing::set_age;
using testing::write_file;

// These roots are relative, so joining them to a TempDir places them where scan_system_cache looks
// under the home it is given.
const fs::path kCaches = "Library/Caches";
const fs::path kLogs = "Library/Logs";
const fs::path kSaved = "Library/Saved Application State";

TEST(ProcessList, NamesAreLastComponentsLowerCased) {
    // Each line gives its last path component, trimmed of spaces and the carriage return and
    // lower-cased; blank lines and the line ending in a slash give nothing, and the last line
    // counts without a newline.
    const RunningNames names = parse_process_list(
        "/Applications/Safari.app/Contents/MacOS/Safari\n"
        "  Code \r\n"
        "\n"
        "   \n"
        "/usr/libexec/\n"
        "/Applications/\xC3\x9C"
        "BER\n"
        "bash");
    EXPECT_EQ(names, (RunningNames{"safari", "code",
                                   "\xC3\xBC"
                                   "ber",
                                   "bash"}));
    // Empty ps output gives an empty set, not one empty name.
    EXPECT_TRUE(parse_process_list("").empty());
}

TEST(ProcessList, NameLooksRunning) {
    const RunningNames running{"safari", "code", "app", "x", "finder"};
    struct Case {
        const char* name;
        bool running;
    };
    // Taken together: a trailing ".savedState" is dropped and the rest is trimmed and lower-cased.
    // It matches when it equals a running name of two bytes or more, or when its last
    // dot-separated part has four bytes or more and equals one.
    const Case cases[] = {
        {"com.apple.Safari", true},             // last part, 4 bytes or more
        {"com.apple.Safari.savedState", true},  // the ending is set aside first
        {"Code", true},                         // equal names
        {" CODE ", true},                       // trimmed, lower-cased
        {"com.microsoft.VSCode", false},        // last part "vscode" is not running
        {"app", true},                          // equal, at least 2 bytes
        {"org.example.app", false},             // last part shorter than 4 bytes
        {"x", false},                           // running names of one byte never match
        {"org.example.x", false},
        {"Finder.savedState", true},
        {".savedState", false},
        {"", false},
        {"  ", false},
        {"safari.old", false},
    };
    for (const Case& c : cases) EXPECT_EQ(name_looks_running(c.name, running), c.running) << c.name;
    // An empty running set matches nothing, however close the name.
    EXPECT_FALSE(name_looks_running("com.apple.Safari", {}));
}

// Keys items by name, and emplace keeps the first item when two share a name; std::map orders keys
// bytewise, so in the name list below the uppercase "OldTool" comes before every lowercase name.
std::map<std::string, models::ScanItem> by_name(const std::vector<models::ScanItem>& items) {
    std::map<std::string, models::ScanItem> out;
    for (const auto& item : items) out.emplace(item.name, item);
    return out;
}

// The fake ps exits 3 unless called exactly as "ps -axo comm=", logs each run to a file, prints
// four names, then writes a warning and exits 1; the scan still uses that output. Safari, Code and
// app count as running and their folders are skipped. com.microsoft.VSCode (last part "vscode"),
// org.example.app (last part too short) and x (one byte) stay.
TEST(SystemCache, SkipsWhatRunningProgramsOwn) {
    testing::TempDir home;
    testing::FakeTools tools;
    // Answers only when asked as the scanner asks, and counts its runs.
    tools.add("ps",
              "[ \"$#\" = 2 ] && [ \"$1\" = -axo ] && [ \"$2\" = comm= ] || exit 3\n"
              "echo run >> '" +
                  (tools.dir() / "runs").string() +
                  "'\n"
                  "printf '/Applications/Safari.app/Contents/MacOS/Safari\\nCode\\napp\\nx\\n'\n"
                  "echo 'ps: warning' >&2\nexit 1\n");
    for (const char* name :
         {"com.apple.Safari", "Code", "app", "com.microsoft.VSCode", "org.example.app", "x"})
        make_dir(home / kCaches / name);
    make_dir(home / kSaved / "com.apple.Safari.savedState");
    make_dir(home / kSaved / "org.example.app.savedState");

    // No excludes and std::nullopt for the scope scan every root in full.
    auto items = scan_system_cache(home.path(), {}, std::nullopt);
    ASSERT_TRUE(items) << items.error();
    std::vector<std::string> names = testing::item_names(*items);
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"com.microsoft.VSCode", "org.example.app",
                                               "org.example.app.savedState", "x"}));
    // One line in the log: ps ran once for the whole scan, not once per root or folder.
    EXPECT_EQ(testing::read_text(tools.dir() / "runs"), "run\n");
}

// With a PATH holding no ps, the scan still succeeds and treats no program as running, so Safari's
// cache and saved state are both listed, Caches first.
TEST(SystemCache, WithoutPsNothingCountsAsRunning) {
    testing::TempDir home;
    testing::TempDir no_tools;
    testing::ScopedEnv path("PATH", no_tools.path().string());
    make_dir(home / kCaches / "com.apple.Safari");
    make_dir(home / kSaved / "com.apple.Safari.savedState");
    auto items = scan_system_cache(home.path(), {}, std::nullopt);
    ASSERT_TRUE(items) << items.error();
    EXPECT_EQ(testing::item_names(*items),
              (std::vector<std::string>{"com.apple.Safari", "com.apple.Safari.savedState"}));
}

// A ps that prints nothing and succeeds, so no folder counts as owned by a running program.
struct QuietPs {
    testing::FakeTools tools;
    QuietPs() { tools.add("ps", "exit 0\n"); }
};

// Sets up a kept and a dropped case for each root's rule. In Caches only folders are items, so
// stray.db is dropped. In Logs only entries past the 30-day cutoff stay: old.log at 30.5 days and
// OldTool at 400, not recent.log at 29.5. In Saved Application State loose files count too. The
// three names made of a non-UTF-8 byte come back as "cache", "log" and "state", giving nine items.
TEST(SystemCache, RootsEntriesSizesAndTexts) {
    QuietPs ps;
    testing::TempDir home;
    write_file(home / kCaches / "com.example.big/blob", 5000);
    make_dir(home / kCaches / "com.example.empty");
    write_file(home / kCaches / "stray.db", 100);  // files in Caches are no items
    make_dir(home / kCaches / "\xff");
    write_file(home / kLogs / "old.log", 70);
    set_age(home / kLogs / "old.log", 30.5);
    write_file(home / kLogs / "recent.log", 70);
    set_age(home / kLogs / "recent.log", 29.5);
    write_file(home / kLogs / "OldTool/a.log", 11);
    set_age(home / kLogs / "OldTool", 400);
    write_file(home / kLogs / "\xfe", 1);
    set_age(home / kLogs / "\xfe", 31);
    write_file(home / kSaved / "loose.file", 33);
    write_file(home / kSaved / "org.example.Editor.savedState/windows.plist", 20);
    make_dir(home / kSaved / "\xfd");

    auto scanned = scan_system_cache(home.path(), {}, std::nullopt);
    ASSERT_TRUE(scanned) << scanned.error();
    const auto& items = *scanned;
    // Caches, then Logs, then Saved Application State.
    std::vector<std::string> roots;
    // Records a parent folder name only when it differs from the last one, so the result also
    // proves items are grouped by root.
    for (const auto& item : items) {
        const std::string parent = fs::path(item.path).parent_path().filename().string();
        if (roots.empty() || roots.back() != parent) roots.push_back(parent);
        EXPECT_EQ(item.category, models::Category::SystemCache);
        EXPECT_EQ(item.verdict, models::Verdict::Remove);
        // The names that are not UTF-8 are found, never deletable.
        EXPECT_EQ(item.is_deletable, item.path.find("\xEF\xBF\xBD") == std::string::npos)
            << item.path;
        EXPECT_FALSE(item.related_app.has_value());
        EXPECT_TRUE(item.last_modified.has_value());
    }
    EXPECT_EQ(roots, (std::vector<std::string>{"Caches", "Logs", "Saved Application State"}));

    const auto found = by_name(items);
    std::vector<std::string> names;
    for (const auto& [name, item] : found) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"OldTool", "cache", "com.example.big",
                                               "com.example.empty", "log", "loose.file", "old.log",
                                               "org.example.Editor.savedState", "state"}));
    // Sizes are apparent bytes summed over the folder: 5000 for the one blob, 0 for the empty
    // folder, 11 for OldTool's one log.
    EXPECT_EQ(found.at("com.example.big").size_bytes, 5000u);
    EXPECT_EQ(found.at("com.example.big").description,
              "User cache folder; macOS/apps recreate as needed.");
    EXPECT_EQ(found.at("com.example.empty").size_bytes, 0u);
    EXPECT_EQ(found.at("old.log").size_bytes, 70u);
    EXPECT_EQ(found.at("old.log").description,
              "Old log data (>30 days); generally safe to remove.");
    EXPECT_EQ(found.at("OldTool").size_bytes, 11u);
    EXPECT_EQ(found.at("loose.file").size_bytes, 33u);
    EXPECT_EQ(found.at("org.example.Editor.savedState").description,
              "Saved window state; apps recreate session snapshots.");
    // The reported path carries the replacement bytes in place of the folder's raw name byte.
    EXPECT_EQ(found.at("cache").path, (home / kCaches).string() + "/\xEF\xBF\xBD");
}

// Each case turns one root into a 10-byte file while the other roots still hold items. Listing
// that root fails with "Not a directory" under its label, and the whole scan returns that error,
// dropping what the other roots found.
TEST(SystemCache, UnlistableRootFailsTheScan) {
    QuietPs ps;
    struct Case {
        fs::path root;
        const char* error;
    };
    const Case cases[] = {{kCaches, "Caches: Not a directory"},
                          {kLogs, "Logs: Not a directory"},
                          {kSaved, "Saved state: Not a directory"}};
    for (const Case& c : cases) {
        testing::TempDir home;
        make_dir(home / kCaches / "com.example.a");
        write_file(home / kLogs / "old.log", 1);
        set_age(home / kLogs / "old.log", 90);
        // remove_all first, so write_file can put a plain file at the root's own path.
        fs::remove_all(home / c.root);
        write_file(home / c.root, 10);
        auto items = scan_system_cache(home.path(), {}, std::nullopt);
        ASSERT_FALSE(items) << c.error;
        EXPECT_EQ(items.error(), c.error);
    }
    // A root that does not exist is no error: a home with none of them scans to an empty list.
    testing::TempDir bare;  // no roots at all
    auto items = scan_system_cache(bare.path(), {}, std::nullopt);
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

TEST(SystemCache, ExcludesAndScope) {
    QuietPs ps;
    testing::TempDir home;
    make_dir(home / kCaches / "Yarn/v6");
    make_dir(home / kCaches / "com.example.a/sub");
    make_dir(home / kCaches / "com.example.b");
    make_dir(home / kSaved / "com.example.a.savedState");

    // Yarn is excluded by a "~/" entry taken relative to the given home, and com.example.b by its
    // absolute path, leaving com.example.a and its saved state.
    const std::vector<std::string> excludes{"~/Library/Caches/Yarn",
                                            (home / kCaches / "com.example.b").string()};
    auto items = scan_system_cache(home.path(), excludes, std::nullopt);
    ASSERT_TRUE(items);
    std::vector<std::string> names = testing::item_names(*items);
    EXPECT_EQ(names, (std::vector<std::string>{"com.example.a", "com.example.a.savedState"}));

    // A scope inside a cache folder reports that folder whole, and nothing from the other roots.
    const std::vector<fs::path> scope{home / kCaches / "com.example.a/sub"};
    items = scan_system_cache(home.path(), {}, std::span(scope));
    ASSERT_TRUE(items);
    EXPECT_EQ(testing::item_names(*items), (std::vector<std::string>{"com.example.a"}));

    // Excluding a whole root drops all its items; Caches is still scanned, minus Yarn.
    const std::vector<std::string> above{"~/Library/Saved Application State",
                                         "~/Library/Caches/Yarn"};
    items = scan_system_cache(home.path(), above, std::nullopt);
    ASSERT_TRUE(items);
    names = testing::item_names(*items);
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"com.example.a", "com.example.b"}));
}

}  // namespace
}  // namespace brindle::scanner::system_cache
