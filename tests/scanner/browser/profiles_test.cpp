/*
 * Checks browser profile listing under a temporary home. browser_specs gives each browser's cache
 * and profile folders. list_profiles turns a cache folder into StoreEntries: Chromium profiles are
 * named through chromium_profiles on the Local State JSON, Firefox profiles are found through
 * profiles.ini, and each is judged by its last use with verdict_for_last_used. Entries whose
 * folders resolve outside the cache folder are dropped, and the rest are sorted largest first and
 * capped at eighty, with counts of what was cut. stable_id and relative_part are also tested on
 * their own.
 */
#include "scanner/browser/profiles.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner::browser::profiles {
namespace {

namespace fs = std::filesystem;
using models::BrowserKind;
using models::StoreEntry;
using models::Verdict;
using namespace std::string_literals;

constexpr std::int64_t kDay = 86'400;
// Seconds added to a Unix time to write it as a Local State active_time; the tests build such
// values with it and expect the scanner to subtract it.
constexpr std::int64_t kWindowsEpochOffset = 11'644'473'600;

class BrowserProfiles : public ::testing::Test {
  protected:
    // Picks this kind out of browser_specs for the fixture home, or returns a default BrowserSpec
    // if the kind is not listed.
    BrowserSpec spec(BrowserKind kind) {
        for (BrowserSpec& s : browser_specs(home_.path()))
            if (s.kind == kind) return s;
        return {};
    }
    fs::path chrome_cache() { return spec(BrowserKind::Chrome).cache_dir; }
    fs::path firefox_cache() { return spec(BrowserKind::Firefox).cache_dir; }
    // Local State sits in Chrome's profile_root; the dereference assumes Chrome's spec has one.
    void write_local_state(const std::string& text) {
        testing::write_text(*spec(BrowserKind::Chrome).profile_root / "Local State", text);
    }
    void write_profiles_ini(const std::string& text) {
        testing::write_text(*spec(BrowserKind::Firefox).profile_root / "profiles.ini", text);
    }
    // Returns a pointer into result, valid only while result lives, or null when no entry has that
    // name.
    static const StoreEntry* named(const models::StoreEntriesResult& result,
                                   const std::string& name) {
        for (const StoreEntry& e : result.entries)
            if (e.name == name) return &e;
        return nullptr;
    }
    static std::vector<std::string> names(const models::StoreEntriesResult& result) {
        std::vector<std::string> out;
        for (const StoreEntry& e : result.entries) out.push_back(e.name);
        return out;
    }

    testing::TempHome home_;
};

TEST_F(BrowserProfiles, ChromiumSubfoldersWithSystemAndGuestProfilesKept) {
    const fs::path cache = chrome_cache();
    // Default is the largest entry and has a recent age, so it comes first as Review.
    testing::write_file(cache / "Default/Cache/data", 300'000'000);
    testing::set_age(cache / "Default", 10);
    // Profile 1 and Guest Profile 2 are empty ordinary folders and are expected to be left out.
    // The empty System Profile and GUEST PROFILE appear as Keep entries, because the guest match
    // ignores case but must cover the whole name. The loose file gives no entry.
    testing::make_dir(cache / "Profile 1");
    testing::make_dir(cache / "System Profile");
    testing::make_dir(cache / "GUEST PROFILE");
    testing::make_dir(cache / "Guest Profile 2");
    testing::write_file(cache / "a file", 10);

    auto result = list_profiles(spec(BrowserKind::Chrome));
    ASSERT_EQ(result.entries.size(), 3u);
    const StoreEntry& first = result.entries[0];
    EXPECT_EQ(first.name, "Default");
    EXPECT_EQ(first.path, (cache / "Default").string());
    EXPECT_EQ(first.id, stable_id(BrowserKind::Chrome, first.path));
    EXPECT_EQ(first.size_bytes, 300'000'000u);
    EXPECT_EQ(first.verdict, Verdict::Review);
    // The 10-day age set above shows up in the reason.
    EXPECT_EQ(first.reason, "Recently used \u00b7 10 days ago");
    EXPECT_TRUE(first.is_deletable);
    EXPECT_TRUE(first.has_children);
    for (const char* kept : {"System Profile", "GUEST PROFILE"}) {
        const StoreEntry* entry = named(result, kept);
        ASSERT_NE(entry, nullptr) << kept;
        EXPECT_EQ(entry->size_bytes, 0u);
        EXPECT_EQ(entry->verdict, Verdict::Keep);
        EXPECT_EQ(entry->reason, "System / guest profile \u2014 kept.");
        EXPECT_FALSE(entry->is_deletable);
    }
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(result.hidden_remove, 0u);
}

TEST_F(BrowserProfiles, ChromiumProfileLinksThatLeaveTheCacheFolderGiveNoEntry) {
    const fs::path cache = chrome_cache();
    testing::write_file(home_ / "Documents/private.txt", 1000);
    testing::write_file(cache / "Profile 1/Cache/data", 10);
    // Each link leaves the cache folder or points at the folder itself or its parent. None may
    // give an entry, even under a Guest Profile name that would otherwise be kept.
    fs::create_directory_symlink(home_ / "Documents", cache / "Default");
    fs::create_directory_symlink(home_.path(), cache / "Profile 2");
    fs::create_directory_symlink(cache, cache / "Profile 3");
    fs::create_directory_symlink(cache / "..", cache / "Profile 4");
    fs::create_directory_symlink(home_ / "Documents", cache / "Guest Profile");
    EXPECT_EQ(names(list_profiles(spec(BrowserKind::Chrome))),
              std::vector<std::string>{"Profile 1"});
}

TEST_F(BrowserProfiles, LocalStateNamesTheProfiles) {
    struct Case {
        std::string member;
        std::string name;
    };
    // The display name is name plus gaia_name in parentheses, or plus user_name when gaia_name is
    // empty or equals name; a suffix equal to name is dropped. A missing or non-string name falls
    // back to the folder key, and a member that is not an object still gives an entry.
    const std::vector<Case> cases = {
        {R"({"name":"Person 1","gaia_name":"Ann"})", "Person 1 (Ann)"},
        {R"({"name":"Person 1","gaia_name":"Person 1","user_name":"ann"})", "Person 1 (ann)"},
        {R"({"name":"Person 1","gaia_name":"","user_name":"ann@x"})", "Person 1 (ann@x)"},
        {R"({"name":"Person 1","user_name":"Person 1"})", "Person 1"},
        {R"({"name":"Person 1"})", "Person 1"},
        {R"({"gaia_name":"Ann"})", "Default (Ann)"},
        {R"({"name":7})", "Default"},
        {R"("not an object")", "Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // The member text is pasted in as the value of info_cache.Default.
        auto map =
            chromium_profiles(R"({"profile":{"info_cache":{"Default":)" + c.member + "}}}", 0);
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map.at("Default").display_name, c.name);
    }

    testing::write_file(chrome_cache() / "Default/x", 4);
    testing::write_file(chrome_cache() / "Profile 3/x", 2);
    // Keys must match folder names exactly, so profile 3 does not name Profile 3, and unrelated
    // top-level members are ignored. Default, with 4 bytes, sorts before Profile 3.
    write_local_state(R"({"profile":{"info_cache":{"Default":{"name":"Work","gaia_name":"Ann"},)"
                      R"("profile 3":{"name":"case differs"}}},"other":[1,2]})");
    EXPECT_EQ(names(list_profiles(spec(BrowserKind::Chrome))),
              (std::vector<std::string>{"Work (Ann)", "Profile 3"}));
}

TEST_F(BrowserProfiles, ActiveTimeCountsOnlyAsAPlausibleWholeNumber) {
    const std::int64_t now = 1'800'000'000;
    // 946,080,000 seconds is 10,950 days; a time that far back is the oldest accepted, and one
    // second earlier is not.
    const std::int64_t oldest = now - 946'080'000;
    struct Case {
        std::string active_time;
        std::optional<std::int64_t> last_active;
    };
    // Writes a Unix time as an active_time value: windows(t) = t + kWindowsEpochOffset.
    auto windows = [](std::int64_t unix_seconds) {
        return std::to_string(unix_seconds + kWindowsEpochOffset);
    };
    // Only a plain non-negative integer from oldest up to one day ahead of now is used; for
    // example, windows(now - 43,200) yields last_active now - 43,200. Fractions (even .0),
    // exponents, signs, quotes, null and values too large for 64 bits give nothing, and 0 and 1
    // fall before the window.
    const std::vector<Case> cases = {
        {windows(now - kDay / 2), now - kDay / 2},
        {windows(oldest), oldest},
        {windows(oldest - 1), std::nullopt},
        {windows(now + kDay), now + kDay},
        {windows(now + kDay + 1), std::nullopt},
        {windows(now) + ".5", std::nullopt},
        {windows(now) + ".0", std::nullopt},
        {"1.3e10", std::nullopt},
        {"-" + windows(now), std::nullopt},
        {"0", std::nullopt},
        {"1", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"123456789012345678901234567890", std::nullopt},
        {"\"" + windows(now) + "\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active_time);
        auto map = chromium_profiles(
            R"({"profile":{"info_cache":{"Default":{"active_time":)" + c.active_time + "}}}}", now);
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map.at("Default").last_active, c.last_active);
    }
}

TEST_F(BrowserProfiles, TheTimeOfLastUseComesFromLocalStateElseTheFolder) {
    const std::int64_t now = platform::now_unix_seconds();
    // Noon of the previous day on whole-day boundaries; for example, now = 1,800,000,000 gives
    // (20,833 - 1) × 86,400 + 43,200 = 1,799,928,000.
    const std::int64_t yesterday_noon = (now / kDay - 1) * kDay + kDay / 2;
    testing::write_file(chrome_cache() / "Default/x", 4);
    testing::write_file(chrome_cache() / "Profile 1/x", 2);
    // Default's folder time of 1000 is overridden by its Local State time.
    testing::set_mtime(chrome_cache() / "Default", 1000);
    testing::set_mtime(chrome_cache() / "Profile 1", now - 200 * kDay);
    // Profile 1's active_time ends in .25, so it is rejected and the folder time of 200 days ago
    // decides, giving Remove.
    write_local_state(R"({"profile":{"info_cache":{"Default":{"active_time":)" +
                      std::to_string(yesterday_noon + kWindowsEpochOffset) +
                      R"(},"Profile 1":{"active_time":)" +
                      std::to_string(yesterday_noon + kWindowsEpochOffset) + ".25}}}}");

    auto result = list_profiles(spec(BrowserKind::Chrome));
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0].last_modified, yesterday_noon);
    EXPECT_EQ(result.entries[0].verdict, Verdict::Review);
    EXPECT_EQ(result.entries[1].last_modified, now - 200 * kDay);
    EXPECT_EQ(result.entries[1].verdict, Verdict::Remove);
    EXPECT_EQ(result.entries[1].reason, "Unused profile \u00b7 last used about 200 days ago");
}

TEST_F(BrowserProfiles, AnUnreadableOrHostileLocalStateNamesNothing) {
    // Each text must yield no profiles: empty, truncated, wrong types, trailing text, duplicate
    // keys at any level, an embedded NUL, 100,000 levels of nesting, and a byte that is not valid
    // UTF-8.
    const std::vector<std::string> texts = {
        "",
        "{",
        R"({"profile":{"info_cache":[]}})",
        R"({"profile":[{"info_cache":{"Default":{"name":"N"}}}]})",
        R"({"profile":{"info_cache":{"Default":{"name":"N"}}}} trailing)",
        R"({"profile":{"info_cache":{"Default":{"name":"N"},"Default":{"name":"M"}}}})",
        R"({"profile":{"info_cache":{"Default":{"name":"N","name":"M"}}}})",
        R"({"profile":{"info_cache":{"Default":{"name":"N"}}},"profile":{}})",
        "{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"N\0\"}}}}"s,
        std::string(100'000, '[') + std::string(100'000, ']'),
        "{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"\xff\"}}}}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_TRUE(chromium_profiles(text, 0).empty());
    }

    // A pipe in the file's place is not opened for reading, so the listing does not wait on it.
    testing::write_file(chrome_cache() / "Default/x", 4);
    const fs::path local_state = *spec(BrowserKind::Chrome).profile_root / "Local State";
    testing::make_dir(local_state.parent_path());
    // A FIFO at the Local State path; the listing must still finish and name Default from its
    // folder.
    ASSERT_EQ(::mkfifo(local_state.c_str(), 0600), 0);
    EXPECT_EQ(names(list_profiles(spec(BrowserKind::Chrome))), std::vector<std::string>{"Default"});
}

TEST_F(BrowserProfiles, VerdictTurnsAtOneHundredAndEightyDays) {
    const std::int64_t now = 1'800'000'000;
    struct Case {
        std::optional<std::int64_t> last_active;
        std::optional<std::int64_t> modified;
        LastUsedVerdict judged;
    };
    // Exactly 180 days ago is Remove, and one second less is Review at 179 days. last_active wins
    // over an older folder time. No time, or time 0, gives 0 and Remove, and a future time is
    // Review at 0 days.
    const std::vector<Case> cases = {
        {now - 180 * kDay,
         std::nullopt,
         {now - 180 * kDay, Verdict::Remove, "Unused profile \u00b7 last used about 180 days ago"}},
        {std::nullopt,
         now - 180 * kDay + 1,
         {now - 180 * kDay + 1, Verdict::Review, "Recently used \u00b7 179 days ago"}},
        {now - 3 * kDay,
         now - 400 * kDay,
         {now - 3 * kDay, Verdict::Review, "Recently used \u00b7 3 days ago"}},
        {std::nullopt,
         std::nullopt,
         {0, Verdict::Remove, "Unused profile \u00b7 last used about 180 days ago"}},
        {std::nullopt,
         0,
         {0, Verdict::Remove, "Unused profile \u00b7 last used about 180 days ago"}},
        {std::nullopt,
         now + 5 * kDay,
         {now + 5 * kDay, Verdict::Review, "Recently used \u00b7 0 days ago"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict_for_last_used(c.last_active, c.modified, now), c.judged)
            << c.judged.reason;
    }
}

TEST_F(BrowserProfiles, AProfileWithNoKnownTimeIsRemoved) {
    testing::write_file(chrome_cache() / "Default/x", 4);
    // A negative folder time counts as unknown: last_modified becomes 0 and the verdict Remove.
    testing::set_mtime(chrome_cache() / "Default", -5);
    auto result = list_profiles(spec(BrowserKind::Chrome));
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].last_modified, 0);
    EXPECT_EQ(result.entries[0].verdict, Verdict::Remove);
    EXPECT_EQ(result.entries[0].reason, "Unused profile \u00b7 last used about 180 days ago");
}

TEST_F(BrowserProfiles, FirefoxProfilesFromProfilesIni) {
    const fs::path cache = firefox_cache();
    const fs::path release = cache / "Profiles/ab12.default-release";
    testing::write_file(release / "cache2/entries/x", 50);
    testing::write_file(release / "startupCache/y", 9);
    testing::write_file(cache / "Profiles/old.profile/z", 20);
    testing::write_file(cache / "outside.profile/cache2/w", 30);
    testing::write_file(cache / "Profiles/install.profile/w", 40);
    // Line endings are CRLF and values are trimmed. Keys are case-sensitive, so Profile2's
    // lower-case name and path are ignored. Profile1 has no Path, and the General and Install
    // sections are skipped, so install.profile does not appear despite holding data.
    write_profiles_ini(
        "[General]\r\nStartWithLastProfile=1\r\nPath=Profiles/install.profile\r\n\r\n"
        "[Profile0]\r\nName = default-release \r\nIsRelative=1\r\n"
        "Path=Profiles/ab12.default-release\r\n\r\n"
        "[Profile1]\r\nName=no path\r\nIsRelative=1\r\n\r\n"
        "[Profile2]\r\nname=lower-case key\r\nIsRelative=1\r\npath=Profiles/old.profile\r\n"
        "Path=Profiles/old.profile\r\n\r\n"
        "[Profile3]\r\nIsRelative=0\r\nPath=/somewhere/else/outside.profile\r\n\r\n"
        "[InstallABCDEF]\r\nDefault=Profiles/install.profile\r\nPath=Profiles/install.profile\r\n");

    auto result = list_profiles(spec(BrowserKind::Firefox));
    // Entries point at a profile's cache2 folder when it has one, else at the profile folder, and
    // sizes cover only that folder, so startupCache's 9 bytes are left out. Without a Name key, an
    // entry takes the last part of its path, as cache2 and old.profile show. The order is 50, 30,
    // 20 bytes.
    ASSERT_EQ(result.entries.size(), 3u);
    const StoreEntry& first = result.entries[0];
    EXPECT_EQ(first.name, "default-release");
    EXPECT_EQ(first.path, (release / "cache2").string());
    EXPECT_EQ(first.id, stable_id(BrowserKind::Firefox, first.path));
    EXPECT_EQ(first.size_bytes, 50u);
    EXPECT_TRUE(first.is_deletable);
    EXPECT_TRUE(first.has_children);
    EXPECT_EQ(result.entries[1].name, "cache2");
    // The absolute Profile3 path is expected to yield outside.profile's cache2 inside the cache
    // folder.
    EXPECT_EQ(result.entries[1].path, (cache / "outside.profile/cache2").string());
    EXPECT_EQ(result.entries[2].name, "old.profile");
    EXPECT_EQ(result.entries[2].path, (cache / "Profiles/old.profile").string());
}

TEST_F(BrowserProfiles, FirefoxPathsThatLeaveTheCacheFolderGiveNoEntry) {
    // What each path would reach if followed: the home itself, its Documents, a folder above.
    testing::write_file(home_ / "Documents/private.txt", 1000);
    testing::write_file(firefox_cache() / "Profiles/good/x", 10);
    testing::make_dir(firefox_cache() / "Profiles");
    fs::create_directory_symlink(home_ / "Documents", firefox_cache() / "Profiles/linked");
    // Each Profile0 path climbs out of the cache folder, names the folder or a root, follows a
    // link to Documents, or reaches good again through ./; none may add an entry beside good.
    const std::vector<std::string> paths = {
        "IsRelative=1\nPath=Profiles/../../../..",
        "IsRelative=1\nPath=Profiles/../../../../Documents",
        "IsRelative=1\nPath=Profiles/./good",
        "IsRelative=1\nPath=.",
        "IsRelative=0\nPath=/anywhere/..",
        "IsRelative=0\nPath=" + (home_ / "Library/Application Support/Firefox/..").string(),
        "IsRelative=1\nPath=Profiles/linked",
        "IsRelative=0\nPath=/",
        "IsRelative=0\nPath=//",
        "IsRelative=0\nPath=///",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // Profile1 has no IsRelative line, and its good profile is expected to be listed every
        // time.
        write_profiles_ini("[Profile0]\nName=bad\n" + path + "\n[Profile1]\nPath=Profiles/good\n");
        auto result = list_profiles(spec(BrowserKind::Firefox));
        EXPECT_EQ(names(result), std::vector<std::string>{"good"});
    }
}

TEST(BrowserProfileFolders, ARootWrittenWithTwoSlashesIsNoCacheFolder) {
    const fs::path root = "/home/u/.mozilla/firefox";
    for (const char* folder : {"/", "//", "///"}) {
        SCOPED_TRACE(folder);
        // None of these bare roots counts as containing the profile root.
        EXPECT_EQ(relative_part(folder, root), std::nullopt);
    }
    // A doubled leading slash on a real path is read like a single one.
    EXPECT_EQ(relative_part("//home/u/.mozilla/firefox/a.default", root), fs::path("a.default"));
}

TEST_F(BrowserProfiles, FirefoxWithoutAReadableProfilesIniHasNoProfiles) {
    testing::write_file(firefox_cache() / "Profiles/a/x", 10);
    // A missing profiles.ini gives an empty result even with a profile folder on disk, and so does
    // a directory in its place.
    EXPECT_EQ(list_profiles(spec(BrowserKind::Firefox)), models::StoreEntriesResult{});
    testing::make_dir(*spec(BrowserKind::Firefox).profile_root / "profiles.ini");
    EXPECT_EQ(list_profiles(spec(BrowserKind::Firefox)), models::StoreEntriesResult{});
}

TEST_F(BrowserProfiles, SafariHasNoProfiles) {
    testing::write_file(spec(BrowserKind::Safari).cache_dir / "Profile/x", 10);
    // Safari lists nothing, even with a folder named Profile.
    EXPECT_EQ(list_profiles(spec(BrowserKind::Safari)), models::StoreEntriesResult{});
}

TEST_F(BrowserProfiles, AtMostEightyEntriesLargestFirst) {
    const std::int64_t now = platform::now_unix_seconds();
    // Profile i holds 1000 + i bytes; odd i are 400 days old and so Remove, even i are one day
    // old.
    for (int i = 1; i <= 81; ++i) {
        const fs::path dir = chrome_cache() / ("Profile " + std::to_string(i));
        testing::write_file(dir / "x", static_cast<std::uint64_t>(1000 + i));
        // Every other profile is unused; the smallest, cut off, is one of them.
        testing::set_mtime(dir, i % 2 == 1 ? now - 400 * kDay : now - kDay);
    }
    auto result = list_profiles(spec(BrowserKind::Chrome));
    // Only the 80 largest, Profile 81 down to Profile 2, are kept; the cut Profile 1 is odd and
    // old, so hidden_remove is 1.
    ASSERT_EQ(result.entries.size(), 80u);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.hidden_remove, 1u);
    EXPECT_EQ(result.entries.front().name, "Profile 81");
    EXPECT_EQ(result.entries.back().name, "Profile 2");
    EXPECT_TRUE(
        std::ranges::is_sorted(result.entries, std::ranges::greater{}, &StoreEntry::size_bytes));
}

TEST_F(BrowserProfiles, StableIdHashesKindAndPath) {
    const std::string path = "/Users/ann/Library/Caches/Google/Chrome/Default";
    // The id depends on both kind and path: the same path under Edge gives a different value, and
    // repeated calls agree.
    EXPECT_EQ(stable_id(BrowserKind::Chrome, path),
              "c25278384acfc4deba56e7f3cd8e2a7b18374c1d44f181ebd90d82147d25ad42");
    EXPECT_EQ(stable_id(BrowserKind::Edge, path),
              "ab7c8e994285540f3ea1c8b419b55dd8b123bcb120cd7e1c49d4159586e9977d");
    EXPECT_EQ(stable_id(BrowserKind::Chrome, path), stable_id(BrowserKind::Chrome, path));
}

}  // namespace
}  // namespace brindle::scanner::browser::profiles
