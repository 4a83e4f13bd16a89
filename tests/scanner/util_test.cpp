/*
 * Tests the scanner's shared path and size helpers: tilde expansion with Unicode trimming,
 * canonicalization, exclude matching, the never-touch path rules, scope overlap and file times. It
 * also tests dir_size_cached, the folder size walk, on trees built in temporary directories. These
 * tests check how the walk counts links, sparse and hard-linked files, how it honours a cancel
 * flag and a CPU-load probe, and what it does when few file descriptors remain. They also check
 * when it takes a size recorded in a WalkIndex instead of walking.
 */
#include "scanner/util.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "support/child.hpp"
#include "support/temp_home.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::scanner::util {
namespace {

namespace fs = std::filesystem;

// Trimming uses Unicode White_Space, not only ASCII; then "~" alone or "~/..." becomes the home
// and other text stays as written. "~//tmp" ends as "/tmp", matching std::filesystem's rule that
// appending an absolute part replaces the base.
TEST(ExpandPath, TrimsUnicodeWhiteSpaceAndExpandsTilde) {
    const fs::path home = "/home/u";
    struct Case {
        std::string text;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {" ~/Projects\t", "/home/u/Projects"},
        {"\u3000~/Projects\u2028", "/home/u/Projects"},  // ideographic space, line separator
        {"\u00A0~\u202F", "/home/u"},                    // no-break spaces are White_Space
        {"\u2007~/x", "/home/u/x"},
        {"~", "/home/u"},
        {"~/", "/home/u/"},
        {"~other/x", "~other/x"},
        {"~//tmp", "/tmp"},
        {"relative/dir", "relative/dir"},
        {"", ""},
        {" \n ", ""},
        {"\u200B~", "\u200B~"},  // zero width space is not White_Space
    };
    for (const Case& c : cases) EXPECT_EQ(expand_path(c.text, home), c.expected) << c.text;
}

// Through the link, "." and ".." resolve to the real folder; a path that does not exist comes back
// exactly as given, not half resolved.
TEST(CanonicalOrSame, ResolvesLinksOrKeepsPath) {
    testing::TempDir dir;
    testing::make_dir(dir / "real/sub");
    fs::create_directory_symlink(dir / "real", dir / "link");
    const fs::path real = fs::canonical(dir / "real");
    EXPECT_EQ(canonical_or_same(dir / "link/./sub/.."), real);
    EXPECT_EQ(canonical_or_same(dir / "link/missing"), dir / "link/missing");
}

// Entries are trimmed, "~"-expanded and matched on whole components, so "~/Work" covers Work/deep
// but not Workshop; links are resolved on both sides.
TEST(IsExcluded, MatchesEntriesByCanonicalTextAndSlashBoundary) {
    testing::TempHome home;
    testing::make_dir(home / "Work/deep");
    testing::make_dir(home / "Workshop");
    testing::make_dir(home / "target");
    fs::create_directory_symlink(home / "target", home / "alias");
    const fs::path h = fs::canonical(home.path());
    struct Case {
        std::vector<std::string> excludes;
        fs::path path;
        bool excluded;
    };
    const std::vector<Case> cases = {
        {{"~/Work"}, h / "Work", true},
        {{"~/Work"}, h / "Work/deep", true},
        {{"~/Work"}, h / "Workshop", false},
        {{"  ~/Work  "}, h / "Work/deep", true},
        {{"~/alias"}, h / "target", true},          // an entry that is a link names its target
        {{"~/target"}, h / "alias", true},          // a path reached through a link is its target
        {{"", "  ", "\u00A0"}, h / "Work", false},  // blank entries exclude nothing
        {{"", "~/Work"}, h / "Work", true},
        {{}, h / "Work", false},
        {{"~/gone"}, h / "gone/x", true},  // neither side exists: compared as written
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_excluded(c.path, c.excludes, home.path()), c.excluded) << c.path;
}

// ExcludeList prepares its entries once, and contains_canonical takes a candidate that is already
// canonical, so only text is compared. Backslashes read as "/" on both sides, and invalid bytes
// become U+FFFD, so the raw and replaced spellings match. Only the entry and what lies below it
// match: "/srv/xy" and the ancestor "/srv" do not.
TEST(ExcludeList, CanonicalPathsAreComparedAsText) {
    // Nothing here exists, so the entries stay as written; the candidates are taken as canonical.
    const fs::path home = "/nowhere/home";
    const std::vector<std::string> excludes = {"~/a\\b", "~/caf\xff", "/srv/x"};
    const ExcludeList list(excludes, home);
    struct Case {
        std::string canonical;
        bool excluded;
    };
    const std::vector<Case> cases = {
        {"/nowhere/home/a/b", true},        // the entry's backslash counts as "/"
        {"/nowhere/home/a\\b\\c", true},    // and so does the candidate's
        {"/nowhere/home/caf\xff/x", true},  // invalid bytes compare as U+FFFD
        {"/nowhere/home/caf\xEF\xBF\xBD", true},
        {"/srv/xy", false},
        {"/srv/x", true},
        {"/srv", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.contains_canonical(c.canonical), c.excluded) << c.canonical;
    EXPECT_TRUE(ExcludeList({}, home).empty());
}

// These rules match text without a slash boundary: ".sshkeys" counts as ".ssh" does, "/usrdata" as
// "/usr", and ".gnupg" at any depth. The system /Library/Caches is never touched, while the home's
// Library/Caches is allowed.
TEST(IsNeverTouchScanPath, TextRules) {
    const fs::path home = "/Users/me/";
    struct Case {
        fs::path path;
        bool never;
    };
    const std::vector<Case> cases = {
        {"/Users/me/.ssh", true},
        {"/Users/me/.sshkeys", true},
        {"/Users/me/x/.gnupg/y", true},
        {"/usr/local", true},
        {"/usrdata", true},
        {"/Library/Caches", true},
        {"/etc", true},
        {"/Users/me/Library/Keychains", true},
        {"/Users/me/Library/Passwords/x", true},
        {"/Users/me/Library/Caches", false},
        {"/Users/me/Projects", false},
        {"/Users/me\\.ssh", true},  // backslashes count as "/"
        {"/opt/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_never_touch_scan_path(home, c.path), c.never) << c.path;
}

// True when either path lies at or below the other, compared by components. "." and a trailing
// slash are dropped, but ".." is kept, so "/a/../b" does not touch "/b", and "/a/bc" is not under
// "/a/b".
TEST(PathTouchesAny, ComponentWise) {
    struct Case {
        fs::path path;
        std::vector<fs::path> roots;
        bool touches;
    };
    const std::vector<Case> cases = {
        {"/a/b", {"/a"}, true},
        {"/a", {"/a/b"}, true},
        {"/a/bc", {"/a/b"}, false},
        {"/a/b", {}, false},
        {"/a/b/", {"/x", "/a/./b"}, true},
        {"/a/../b", {"/b"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(path_touches_any(c.path, c.roots), c.touches) << c.path;
}

// Ages are whole days rounded down, so 1.5 days gives 1, and a future time gives zero or less. A
// time before 1970 reads as 0. A missing file gives the system's error text for the time and no
// value for the age.
TEST(FileTimes, MtimeAndAgeInWholeUnits) {
    testing::TempDir dir;
    testing::write_file(dir / "old");
    testing::write_file(dir / "future");
    testing::write_file(dir / "ancient");
    testing::set_age(dir / "old", 1.5);
    testing::set_age(dir / "future", -3);
    testing::set_mtime(dir / "ancient", -100);
    EXPECT_EQ(file_age_days(dir / "old"), 1);
    EXPECT_LE(file_age_days(dir / "future").value(), 0);
    EXPECT_EQ(file_mtime_unix(dir / "ancient"), 0);
    testing::set_mtime(dir / "old", 1700000000);
    EXPECT_EQ(file_mtime_unix(dir / "old"), 1700000000);
    auto missing = file_mtime_unix(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    EXPECT_FALSE(file_age_days(dir / "missing"));
}

// Sizes are apparent: the sparse 1 GiB file counts in full, and the hard link counts its 100 bytes
// again, giving tree = 100 + 2^30 + 100. Links inside the tree are not followed, so outside/big's
// 5000 bytes are absent, but a link given as the root is followed.
TEST(DirSizeCached, ApparentSizesByListingType) {
    testing::TempDir dir;
    testing::write_file(dir / "tree/a", 100);
    testing::write_file(dir / "tree/sub/b", 1u << 30);  // sparse, counted in full
    fs::create_hard_link(dir / "tree/a", dir / "tree/sub/a-again");
    testing::write_file(dir / "outside/big", 5000);
    fs::create_directory_symlink(dir / "outside", dir / "tree/link-to-dir");
    fs::create_symlink(dir / "outside/big", dir / "tree/link-to-file");
    fs::create_directory_symlink(dir / "tree", dir / "root-link");

    const std::uint64_t tree = 100 + (1u << 30) + 100;
    struct Case {
        fs::path path;
        std::uint64_t bytes;
    };
    const std::vector<Case> cases = {
        {dir / "tree", tree},
        {dir / "root-link", tree},
        {dir / "tree/a", 100},
        {dir / "tree/link-to-file", 5000},  // a root link is followed, to a file too
        {dir / "missing", 0},
    };
    for (const Case& c : cases) {
        const DirSize size = dir_size_cached(c.path);
        EXPECT_EQ(size.bytes, c.bytes) << c.path;
        EXPECT_FALSE(size.cancelled);
    }
}

// The cancel flag is first looked at on the 64th entry, so the root and 62 files, 620 bytes, are
// counted and entries reads 64. Uncancelled, the root and its 200 files give 201 entries and 2000
// bytes.
TEST(DirSizeCached, CancelBeforeTheCallCountsTheFirst63Entries) {
    testing::TempDir dir;
    for (int i = 0; i < 200; ++i) testing::write_file(dir / "tree" / std::to_string(i), 10);
    const std::atomic<bool> cancel{true};
    const DirSize cut = dir_size_cached(dir / "tree", &cancel);
    EXPECT_TRUE(cut.cancelled);
    EXPECT_EQ(cut.bytes, 62u * 10);  // the root is the first of the 63
    EXPECT_EQ(cut.entries, 64u);

    const std::atomic<bool> clear{false};
    const DirSize whole = dir_size_cached(dir / "tree", &clear);
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.bytes, 2000u);
    EXPECT_EQ(whole.entries, 201u);
}

// The load probe is the fourth argument, with cancel and index left null. At 50% or more, each of
// the three readings pauses, together for at least 90 ms. Pauses only slow the walk: bytes stay
// 2000 and it is not cut short.
TEST(DirSizeCached, PausesWhileTheCpuLoadIsAtHalfOrMore) {
    testing::TempDir dir;
    for (int i = 0; i < 200; ++i) testing::write_file(dir / "tree" / std::to_string(i), 10);
    for (const float load : {50.0f, 49.9f}) {
        int readings = 0;
        const auto start = std::chrono::steady_clock::now();
        const DirSize size = dir_size_cached(dir / "tree", nullptr, nullptr, [&] {
            ++readings;
            return load;
        });
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(readings, 3) << load;  // at entries 64, 128 and 192 of 201
        EXPECT_EQ(size.bytes, 2000u);
        EXPECT_FALSE(size.cut_short);
        if (load >= 50.0f) {
            EXPECT_EQ(size.pauses, 3u);
            EXPECT_GE(spent, std::chrono::milliseconds(90));
        } else {
            EXPECT_EQ(size.pauses, 0u);
        }
    }
}

// Runs `check` in a forked child (whose descriptor limit it may lower) and expects it to return
// 0; other values name the failed step.
void in_child(const std::function<int()>& check) { EXPECT_EQ(testing::run_in_child(check), 0); }

// The child builds a 5000-level chain of "d" folders with *at calls, so no single call takes a
// path beyond PATH_MAX, then measures it under low descriptor limits. Each nonzero return names
// the failed step, and the expected total is 5000 × 7 = 35000 bytes.
TEST(DirSizeCached, FewDescriptorsLeftMeasureAllOrReportTheWalkCutShort) {
    testing::TempDir dir;
    constexpr int kLevels = 5000;  // 10 KB of path, beyond PATH_MAX
    in_child([&]() -> int {
        // Each level "d" holds a 7-byte file "f" and the next level.
        int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kLevels; ++i) {
            // Each level is created and opened relative to the last level's descriptor, which is
            // closed once the next one is open, so only one stays held.
            if (::mkdirat(fd, "d", 0755) != 0) return 1;
            const int inner = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = inner;
            const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
            if (file < 0 || ::write(file, "1234567", 7) != 7) return 2;
            ::close(file);
        }
        ::close(fd);
        const std::uint64_t whole = std::uint64_t{kLevels} * 7;

        // A limit below the walker's 64 held directories: it gives up ancestors' descriptors.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        rlimit low = limit;
        low.rlim_cur = 24;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return 3;
        // At 24 descriptors the walk must still count all 35000 bytes and not report itself cut
        // short.
        const DirSize size = dir_size_cached(dir / "d");
        if (size.bytes != whole || size.cut_short) return 4;

        // One descriptor left: the root opens, its child cannot, whatever is given up.
        std::optional<testing::DescriptorsTaken> taken(std::in_place, 1);
        if (!taken->ok()) return 7;
        const DirSize short_size = dir_size_cached(dir / "d");
        // Released right after the walk, so the checks and the cleanup below run with descriptors
        // back.
        taken.reset();
        // Running out counts as cut short, not cancelled, and the bytes stop below the whole.
        if (!short_size.cut_short || short_size.cancelled || short_size.bytes >= whole) return 5;

        // Taken apart from the top: each level's child is moved up in its place.
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kLevels; ++i) {
            const int level = ::openat(top, "d", O_RDONLY | O_DIRECTORY);
            ::unlinkat(level, "f", 0);
            if (i + 1 < kLevels) ::renameat(level, "d", top, "next");
            ::close(level);
            if (::unlinkat(top, "d", AT_REMOVEDIR) != 0) return 6;
            if (i + 1 < kLevels) ::renameat(top, "next", top, "d");
        }
        ::close(top);
        return 0;
    });
}

// A DevCache record with a size replaces the 700-byte walk with 123456. A record from another
// walk, one with no size, or one whose folder has since changed is ignored, and the folder is
// walked.
TEST(DirSizeCached, UsesOnlyUnchangedDevCacheRecordsWithASize) {
    testing::TempDir dir;
    testing::write_file(dir / "node_modules/x", 700);
    testing::age_folders(dir / "node_modules");
    const std::string path = (dir / "node_modules").string();

    walk_index::WalkIndex index;
    index.record_dir(walk_index::Walk::DevCache, path, 123456);
    EXPECT_EQ(dir_size_cached(dir / "node_modules", nullptr, &index).bytes, 123456u);

    walk_index::WalkIndex other_walk;
    other_walk.record_dir(walk_index::Walk::LargeFiles, path, 123456);
    EXPECT_EQ(dir_size_cached(dir / "node_modules", nullptr, &other_walk).bytes, 700u);

    walk_index::WalkIndex no_size;
    no_size.record_dir(walk_index::Walk::DevCache, path, std::nullopt);
    EXPECT_EQ(dir_size_cached(dir / "node_modules", nullptr, &no_size).bytes, 700u);

    // Moving the mtime to 1000 makes it differ from the folder's mtime when the record was made.
    testing::set_mtime(dir / "node_modules", 1000);  // changed since it was recorded
    EXPECT_EQ(dir_size_cached(dir / "node_modules", nullptr, &index).bytes, 700u);
}

}  // namespace
}  // namespace brindle::scanner::util
