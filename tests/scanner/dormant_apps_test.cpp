/*
 * Tests the dormant-app scan: parsing of mdls output, and scan_dormant_apps over two temporary
 * application folders. A shell script named mdls is placed on PATH, answers each bundle from a
 * per-bundle file and logs its argument vector, so tests can control Spotlight data and count
 * queries. The scan should use the last-used date and version from that output when it can.
 * Without a date, it falls back to the executable named in Info.plist, then the first regular file
 * in Contents/MacOS, then the bundle's own time. Each age is compared against a threshold in whole
 * days. Scope limits which bundles are queried at all.
 */
#include "scanner/dormant_apps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <sstream>

#include "platform/clock.hpp"
#include "support/fake_shell.hpp"
#include "support/plist_file.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner::dormant_apps {
namespace {

namespace fs = std::filesystem;
using testing::make_bundle;
using testing::make_dir;
using testing::write_file;
using testing::write_text;

// Seconds in a day, used to build ages like "100 days and an hour ago".
constexpr std::int64_t kDay = 86400;
// Unix seconds that the test pairs with the timestamp written in the parse cases below.
constexpr std::int64_t k20230502_0930 = 1683019800;

// `unix` as mdls writes a date: "2023-05-02 09:30:00 +0000".
std::string mdls_date(std::int64_t unix) {
    // gmtime_r breaks the time down in UTC, so writing the fixed "+0000" offset is correct; 64
    // bytes is far more than the formatted text needs.
    const std::time_t t = unix;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return text;
}

// The first value of the output is read as the last-used date and the second as the version.
// Whitespace, CR, LF and NUL all work as separators. Surrounding quotes, even doubled ones, are
// stripped. "(null)", "NULL", "(NULL)" and an empty quoted string mean no value. An unreadable
// date does not stop the version from being read.
TEST(MdlsOutput, ReadsDateAndVersion) {
    struct Case {
        std::string output;
        std::optional<std::int64_t> last_used;
        std::optional<std::string> version;
    };
    const std::vector<Case> cases = {
        {"2023-05-02 09:30:00 +0000\n\"15.2\"\n", k20230502_0930, "15.2"},
        {"2023-05-02T09:30:00Z\r\n1.0\r\n", k20230502_0930, "1.0"},
        // What the tool really writes with -raw: values separated by NUL, no final break.
        {std::string("2023-05-02 09:30:00 +0000\0\"3.1\"", 31), k20230502_0930, "3.1"},
        {"  2023-05-02 09:30:00 +0000  \n  \"\"2.0\"\"  ", k20230502_0930, "2.0"},
        {"(null)\n(null)\n", std::nullopt, std::nullopt},
        {"NULL\n(NULL)", std::nullopt, std::nullopt},
        {"2023-05-02 09:30:00 +0000", k20230502_0930, std::nullopt},
        {"yesterday\n7\n", std::nullopt, "7"},
        {"\n\"\"\n", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        // Dates the date library once overflowed on: an offset it could not read, and a year
        // past what nanoseconds since 1970 hold.
        {"2024-05-01 10:20:3-0", std::nullopt, std::nullopt},
        {"2824-02-01T10:20:30Z\n\"15.1\"\n", 26952344430, "15.1"},
    };
    // The raw output is streamed into each failure message so a failing case can be identified.
    for (const Case& c : cases) {
        const SpotlightInfo info = parse_mdls_output(c.output);
        EXPECT_EQ(info.last_used, c.last_used) << c.output;
        EXPECT_EQ(info.version, c.version) << c.output;
    }
}

// Two application folders and a fake `mdls` on PATH that answers per bundle name from a file
// and records each call's arguments.
struct DormantHome {
    testing::TempDir home;
    testing::TempDir system_apps;
    testing::FakeTools tools;
    // The system folder comes first; the order test below relies on this to expect its bundles
    // ahead of the home folder's.
    std::vector<fs::path> folders{system_apps.path(), home / "Applications"};
    // Read once at construction; the scan reads its own clock slightly later, and the threshold
    // test allows for that gap.
    std::int64_t now = platform::now_unix_seconds();

    DormantHome() {
        make_dir(tools.dir() / "answers");
        // The loop leaves the last argument, the bundle path, in $last. Every call appends its
        // arguments joined by '|' as one line. The script always exits 3, so the scan must not
        // treat a non-zero status as failure.
        tools.add("mdls", "d='" + tools.dir().string() +
                              "'\n"
                              "for last in \"$@\"; do :; done\n"
                              "printf '%s|' \"$@\" >> \"$d/calls\"; echo >> \"$d/calls\"\n"
                              "name=$(basename \"$last\")\n"
                              "[ -f \"$d/answers/$name\" ] && cat \"$d/answers/$name\"\n"
                              "exit 3\n");
    }
    // The answer file is named after the bundle's folder name, because the script looks it up by
    // the basename of the path.
    void answer(const std::string& bundle_name, const std::string& output) {
        write_text(tools.dir() / "answers" / bundle_name, output);
    }
    // One line per mdls call, so the number of lines counts the queries made so far across all
    // scans with this fixture.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::istringstream in(testing::read_text(tools.dir() / "calls"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The folders are passed in explicitly, so the real application folders are never read.
    std::vector<models::ScanItem> scan(std::uint32_t threshold,
                                       ScopeList scope = std::nullopt) const {
        auto items = scan_dormant_apps(home.path(), threshold, scope, folders);
        EXPECT_TRUE(items);
        return items.value_or(std::vector<models::ScanItem>{});
    }
    // Keyed by item name; emplace keeps the first item if two bundles share a name, so tests using
    // this fixture keep their names unique.
    std::map<std::string, models::ScanItem> scan_by_name(std::uint32_t threshold) const {
        std::map<std::string, models::ScanItem> out;
        for (auto& item : scan(threshold)) out.emplace(item.name, item);
        return out;
    }
};

// Covers one bundle for each source of the last-used time, and checks that the item name drops
// only the final ".app".
TEST(DormantApps, DatesVersionsAndFallbacks) {
    DormantHome fx;
    // Spotlight's date and version.
    const fs::path editor = make_bundle(fx.system_apps.path(), "Editor.app", {});
    write_file(editor / "Contents" / "Resources" / "blob", 4096);
    // 100 days and an hour ago; the description still says "about 100 days", so the extra part of
    // a day is dropped.
    fx.answer("Editor.app", mdls_date(fx.now - 100 * kDay - 3600) + "\n\"15.2\"\n");
    // No Spotlight data: the executable named in Info.plist.
    const fs::path viewer =
        make_bundle(fx.system_apps.path(), "Viewer.app", {{"CFBundleExecutable", "Viewer"}},
                    testing::PlistForm::Binary);
    write_file(viewer / "Contents" / "MacOS" / "Viewer");
    write_file(viewer / "Contents" / "MacOS" / "Other");
    // Viewer is named by CFBundleExecutable in a binary plist and is 50 days old; the 500-day-old
    // sibling is ignored, so only the named file counts.
    testing::set_mtime(viewer / "Contents" / "MacOS" / "Viewer", fx.now - 50 * kDay - 60);
    testing::set_mtime(viewer / "Contents" / "MacOS" / "Other", fx.now - 500 * kDay);
    fx.answer("Viewer.app", "(null)\n(null)\n");
    // Info.plist names a missing executable: the first regular file of Contents/MacOS.
    const fs::path player = make_bundle(fx.home / "Applications", "Player.app",
                                        {{"CFBundleExecutable", "../../../Gone"}});
    make_dir(player / "Contents" / "MacOS" / "folder");
    write_file(player / "Contents" / "MacOS" / "player-bin");
    testing::set_mtime(player / "Contents" / "MacOS" / "player-bin", fx.now - 40 * kDay - 60);
    // Both NUL-separated values are unreadable, so there is neither a date nor a version. The
    // subfolder named "folder" is skipped, and player-bin, at 40 days, is used.
    fx.answer("Player.app", std::string("yesterday\0(NULL)", 16));
    // No executable at all: the bundle's own time; the answer is NUL-separated.
    const fs::path tool = make_bundle(fx.home / "Applications", "My.Tool.app", {});
    // No Info.plist key and no MacOS folder, so the bundle folder's own modification time, 35
    // days, is the fallback.
    testing::set_mtime(tool, fx.now - 35 * kDay - 60);
    fx.answer("My.Tool.app", std::string("garbage\0\"2.0\"", 13));

    // A threshold of 30 days keeps all four bundles, since the youngest is 35 days old.
    auto items = fx.scan_by_name(30);
    ASSERT_EQ(items.size(), 4u);
    const models::ScanItem& e = items.at("Editor");
    EXPECT_EQ(e.category, models::Category::DormantApps);
    EXPECT_EQ(e.path, editor.string());
    // The version is appended in parentheses only when mdls gave one; Viewer and Player have none.
    EXPECT_EQ(e.description, "Last used about 100 days ago (>30d). (version 15.2)");
    EXPECT_EQ(e.last_accessed, fx.now - 100 * kDay - 3600);
    EXPECT_TRUE(e.last_modified.has_value());
    EXPECT_EQ(e.size_bytes, 4096u);
    EXPECT_EQ(e.verdict, models::Verdict::Review);
    EXPECT_TRUE(e.is_deletable);
    EXPECT_FALSE(e.has_children);
    EXPECT_EQ(e.related_app, std::nullopt);
    EXPECT_EQ(items.at("Viewer").description,
              "No last-used metadata; bundle last touched about 50 days ago (>30d).");
    EXPECT_EQ(items.at("Viewer").last_accessed, fx.now - 50 * kDay - 60);
    EXPECT_EQ(items.at("Player").description,
              "No last-used metadata; bundle last touched about 40 days ago (>30d).");
    EXPECT_EQ(items.at("My.Tool").description,
              "No last-used metadata; bundle last touched about 35 days ago (>30d). (version 2.0)");

    // One child per bundle with the fixed argument vector; its exit status is ignored.
    const std::vector<std::string> calls = fx.calls();
    // Four bundles give four calls, so each bundle is queried exactly once per scan.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(std::ranges::count(calls, "-raw|-name|kMDItemLastUsedDate|-name|kMDItemVersion|" +
                                            editor.string() + "|"),
              1);
    // A threshold above every age drops them all.
    EXPECT_TRUE(fx.scan(101).empty());
}

// Ages are truncated to whole days and compared with the threshold as greater-or-equal, even
// though the description writes ">30d".
TEST(DormantApps, ThresholdBoundaryIsWholeDaysTruncated) {
    DormantHome fx;
    const std::uint32_t threshold = 30;
    make_dir(fx.system_apps / "Exact.app");
    // Exactly 30 days old: truncation gives 30, which meets the threshold.
    fx.answer("Exact.app", mdls_date(fx.now - threshold * kDay) + "\n");
    make_dir(fx.system_apps / "Younger.app");
    // Less than a minute short of the threshold (the scan's clock reads a little later).
    fx.answer("Younger.app", mdls_date(fx.now - threshold * kDay + 60) + "\n");
    make_dir(fx.system_apps / "Soon.app");
    // An hour in the future has an age that truncates to 0 days, so it counts as 0.
    fx.answer("Soon.app", mdls_date(fx.now + 3600) + "\n");
    make_dir(fx.system_apps / "Future.app");
    // More than a day ahead, which even a threshold of 0 rejects.
    fx.answer("Future.app", mdls_date(fx.now + kDay + 3600) + "\n");

    // Only Exact passes at 30; Younger, Soon and Future are all below it.
    auto items = fx.scan_by_name(threshold);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.count("Exact"), 1u);
    EXPECT_EQ(items.at("Exact").description, "Last used about 30 days ago (>30d).");
    // A threshold of 0 takes everything but a last use a whole day or more ahead.
    items = fx.scan_by_name(0);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(items.count("Future"), 0u);
    EXPECT_EQ(items.at("Soon").description, "Last used about 0 days ago (>0d).");
}

// The bundle has no mdls and no file times, yet the test expects it even with an extreme
// threshold.
TEST(DormantApps, GhostBundleWithoutMdlsIsListedWhateverTheThreshold) {
    testing::TempDir home;
    testing::TempDir apps;
    testing::TempDir empty_path;
    // With PATH pointing at an empty folder, no mdls can be found, and the scan still succeeds.
    testing::ScopedEnv path("PATH", empty_path.path().string());
    // Ghost.app is a dangling symlink, so the bundle has no size and no readable times.
    fs::create_symlink(apps / "nowhere", apps / "Ghost.app");
    const std::vector<fs::path> folders{apps.path(), home / "Applications"};
    // The home's Applications folder is never created, so a missing folder gives no items rather
    // than an error.
    auto items = scan_dormant_apps(home.path(), 100000, std::nullopt, folders);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    const models::ScanItem& ghost = items->front();
    EXPECT_EQ(ghost.name, "Ghost");
    EXPECT_EQ(ghost.description, "No last-used metadata found; review before removing.");
    EXPECT_EQ(ghost.last_accessed, std::nullopt);
    EXPECT_EQ(ghost.last_modified, std::nullopt);
    EXPECT_EQ(ghost.size_bytes, 0u);
}

// Also checks which names count as bundles and that scope stops queries for bundles outside it.
TEST(DormantApps, ScopeAndOrderOfFolders) {
    DormantHome fx;
    for (const fs::path& folder : fx.folders) {
        make_dir(folder / "Same.app" / "Contents");
        make_dir(folder / "Other.app");
    }
    // Neither Upper.APP nor a bare ".app" is reported, since only four items come back from the
    // two pairs of bundles.
    make_dir(fx.system_apps / "Upper.APP");
    make_dir(fx.system_apps / ".app");
    auto all = fx.scan(0);
    ASSERT_EQ(all.size(), 4u);
    // Every item of the first folder comes before those of the second.
    EXPECT_EQ(fs::path(all[0].path).parent_path(), fx.system_apps.path());
    EXPECT_EQ(fs::path(all[1].path).parent_path(), fx.system_apps.path());
    EXPECT_EQ(fs::path(all[3].path).parent_path(), fx.home / "Applications");
    // Same.app appears in both folders; each copy gets its own id.
    EXPECT_NE(all[0].id, all[2].id);

    // A scope path inside a bundle selects that whole bundle, and the item path is the bundle
    // itself.
    const std::vector<fs::path> inside{fx.system_apps / "Same.app" / "Contents"};
    auto scoped = fx.scan(0, std::span(inside));
    ASSERT_EQ(scoped.size(), 1u);
    EXPECT_EQ(scoped.front().path, (fx.system_apps / "Same.app").string());
    const std::vector<fs::path> folder{fx.system_apps.path()};
    EXPECT_EQ(fx.scan(0, std::span(folder)).size(), 2u);
    // Seven calls: four from the full scan, one for the bundle inside the scope, and two for the
    // scoped folder's bundles. Bundles outside the scope and non-bundle names add none.
    EXPECT_EQ(fx.calls().size(), 4u + 1u + 2u);  // skipped bundles are never queried
}

}  // namespace
}  // namespace brindle::scanner::dormant_apps
