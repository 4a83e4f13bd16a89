/*
 * Tests scan_trash, which reports the freedesktop Trash as one item that is not deletable and
 * holds the Trash's whole size. The Trash sits under XDG_DATA_HOME when that is absolute and under
 * the home's .local/share otherwise. The run helper turns an optional list of paths into a
 * ScopeList and expects every scan to succeed.
 */
#include "scanner/trash.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::scanner::trash {
namespace {

namespace fs = std::filesystem;

// std::nullopt leaves the ScopeList default, a whole scan; a vector, even an empty one, becomes a
// span over it, and an empty span scans nothing. A failed scan is recorded by EXPECT_TRUE and then
// yields an empty list, so the caller's checks still run.
std::vector<models::ScanItem> run(const fs::path& home,
                                  std::optional<std::vector<fs::path>> scope = std::nullopt) {
    ScopeList list;
    if (scope) list = std::span<const fs::path>(*scope);
    auto result = scan_trash(home, list);
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::vector<models::ScanItem>{});
}

TEST(TrashScan, ReportsTheWholeFreedesktopTrashAsOneItem) {
    testing::TempHome home;
    // Unset, so the Trash is looked for under the home's .local/share.
    testing::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    const fs::path trash = home / ".local/share/Trash";
    EXPECT_TRUE(run(home.path()).empty());  // no Trash folder
    testing::make_dir(trash / "files");
    testing::make_dir(trash / "info");
    // An existing Trash whose folders hold nothing gives no item either.
    EXPECT_TRUE(run(home.path()).empty());  // only its two empty folders
    // The macOS name in the home is not this system's Trash.
    testing::write_file(home / ".Trash" / "old", 50);
    EXPECT_TRUE(run(home.path()).empty());

    testing::write_file(trash / "files" / "doc.txt", 1000);
    testing::write_text(trash / "info" / "doc.txt.trashinfo", "[Trash Info]\n");
    const auto items = run(home.path());
    ASSERT_EQ(items.size(), 1u);
    const models::ScanItem& item = items[0];
    EXPECT_EQ(item.id, "trash-folder");
    EXPECT_EQ(item.category, models::Category::Trash);
    EXPECT_EQ(item.name, "Trash");
    EXPECT_EQ(item.path, trash.string());
    // The 1000-byte file plus the 13-byte info text, "[Trash Info]" and its newline: both files
    // and info are counted.
    EXPECT_EQ(item.size_bytes, 1000u + 13u);
    EXPECT_FALSE(item.last_modified);
    EXPECT_FALSE(item.last_accessed);
    EXPECT_EQ(item.verdict, models::Verdict::Remove);
    EXPECT_EQ(item.description, "Empty Trash to free this space.");
    // The item is only reported: it is not deletable, has no children, and carries no dates.
    EXPECT_FALSE(item.is_deletable);
    EXPECT_FALSE(item.has_children);
    EXPECT_EQ(item.cache_kind, "Trash");
    EXPECT_FALSE(item.related_app);

    // Scope: a path inside, above or equal to the Trash reports it whole; elsewhere nothing.
    for (const fs::path& scope : {trash / "files" / "doc.txt", home.path(), trash}) {
        const auto scoped = run(home.path(), std::vector<fs::path>{scope});
        ASSERT_EQ(scoped.size(), 1u) << scope;
        EXPECT_EQ(scoped[0].size_bytes, 1013u);
    }
    EXPECT_TRUE(run(home.path(), std::vector<fs::path>{home / "Downloads"}).empty());
    EXPECT_TRUE(run(home.path(), std::vector<fs::path>{}).empty());
}

// Each case expects the size of the one Trash it should read: 7 bytes from the absolute
// XDG_DATA_HOME, 9 from the home's folder when the variable is unset or relative.
TEST(TrashScan, FollowsXdgDataHomeWhenAbsolute) {
    testing::TempHome home;
    testing::TempDir data;
    testing::write_file(data / "Trash" / "files" / "a", 7);
    testing::write_file(home / ".local/share/Trash" / "files" / "b", 9);
    struct Case {
        std::optional<std::string> value;
        std::string path;
        std::uint64_t size;
    };
    const Case cases[] = {
        {data.path().string(), (data / "Trash").string(), 7},
        {std::nullopt, (home / ".local/share/Trash").string(), 9},
        {"relative/data", (home / ".local/share/Trash").string(), 9},
    };
    for (const Case& c : cases) {
        testing::ScopedEnv xdg("XDG_DATA_HOME", c.value);
        const auto items = run(home.path());
        ASSERT_EQ(items.size(), 1u) << c.value.value_or("(unset)");
        // Compared after lexically_normal, so a differently joined path to the same folder still
        // matches.
        EXPECT_EQ(fs::path(items[0].path).lexically_normal(), fs::path(c.path));
        EXPECT_EQ(items[0].size_bytes, c.size);
    }
}

}  // namespace
}  // namespace brindle::scanner::trash
