#include "change_queue/path_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::change_queue {
namespace {

namespace fs = std::filesystem;
using models::Category;
using testing::make_dir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

TEST(CategoriesForPath, RulesInTableOrder) {
    TempHome home;
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    const std::string trash = (home / ".local/share/Trash").string();
    struct Case {
        std::string path;
        std::vector<Category> categories;
    };
    const std::vector<Case> cases = {
        {"/Users/u/Library/Caches/Yarn/cache", {Category::SystemCache, Category::DevStores}},
        {"/Users/u/.gradle", {Category::DevCache, Category::DevStores, Category::Dotfiles}},
        {"/Users/u/.cargo/bin", {Category::DevCache, Category::DevStores}},
        {"/Applications/Xcode.app", {Category::DeveloperTools, Category::DormantApps}},
        {"/Users/u/Downloads", {Category::Downloads}},
        {"/Users/u/Downloads/a.dmg", {Category::Downloads}},
        {"/Users/u/Documents/Archive/x", {Category::Browser}},
        {"/Users/u/Documents/notes.txt", {}},
        {"/Users/u/Projects/app/NODE_MODULES", {}},
        {"/Users/u/Library", {}},
        {"/Users/u/Library/Caches/x", {Category::SystemCache}},
        {"/Users/u/MobileSync/Backup/x", {Category::Backups}},
        {"/Users/u/Library/Application Support/y", {Category::AppSupport}},
        // The Trash is the user's Trash folder, not any ".Trash".
        {trash, {Category::Trash}},
        {trash + "/", {Category::Trash}},
        {trash + "/files/old.iso", {Category::Trash}},
        {trash + "x", {}},
        {"/Users/u/.Trash", {Category::Dotfiles}},
        // Backslashes stay as they are.
        {"/Users/u/Library\\Caches", {}},
        {"/Users/u/.config/", {Category::Dotfiles}},
        {"/Users/u/.config/..", {}},
        {"/Users/u/.\xff", {}},
        {"/", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(categories_for_path(c.path), c.categories) << c.path;
}

TEST(CategoriesForPath, TrashFollowsXdgDataHome) {
    TempHome home;
    ScopedEnv xdg("XDG_DATA_HOME", (home / "data").string());
    EXPECT_EQ(categories_for_path(home / "data/Trash/files/a"), std::vector{Category::Trash});
    EXPECT_EQ(categories_for_path(home / ".local/share/Trash/files/a"), std::vector<Category>{});
}

TEST(IsIgnoredWatchPath, OwnFoldersBySubstring) {
    struct Case {
        std::string path;
        bool ignored;
    };
    const std::vector<Case> cases = {
        {"/Users/u/.brindle/config.json", true}, {"/Users/u/.config/ambervale/x", true},
        {"/Users/u/.ambervale", true},           {"/x/.brindle-old/y", true},
        {"/Users/u\\.config\\brindle", true},    {"/Users/u/brindle", false},
        {"/Users/u/.config/other", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_ignored_watch_path(c.path), c.ignored) << c.path;
}

std::vector<std::string> sorted(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(p.string());
    std::ranges::sort(out);
    return out;
}

TEST(SuppressionRoots, EachPathAndItsParentCanonical) {
    TempDir dir;
    const std::string base = fs::canonical(dir.path()).string();
    write_file(base + "/u/Downloads/a.zip");
    write_file(base + "/u/Desktop/b");
    make_dir(base + "/real");
    write_file(base + "/real/file");
    fs::create_directory_symlink(base + "/real", base + "/link");

    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> roots;
    };
    const std::vector<Case> cases = {
        {{base + "/u/Downloads/a.zip"}, {base + "/u/Downloads"}},
        {{base + "/u/Downloads/a.zip", base + "/u/Desktop/b"}, {base + "/u"}},
        {{"/brindle-no-such-folder"}, {"/"}},
        {{"brindle-no-such-file"}, {"brindle-no-such-file"}},
        {{}, {}},
        // Through a linked parent both the path and its parent resolve to the target.
        {{base + "/link/file"}, {base + "/real"}},
        // A vanished path keeps its form; its parent is still resolved.
        {{base + "/link/gone"}, {base + "/link/gone", base + "/real"}},
    };
    for (const Case& c : cases) EXPECT_EQ(sorted(suppression_roots(c.paths)), c.roots);
}

}  // namespace
}  // namespace brindle::change_queue
