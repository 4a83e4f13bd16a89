#include "scanner/dotfiles.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_home.hpp"

namespace brindle::scanner::dotfiles {
namespace {

namespace fs = std::filesystem;
using testing::make_dir;
using testing::set_age;
using testing::write_file;

constexpr const char* kNoApp = "No related installed app was found for this dot-directory.";

// A home, a stand-in for "/Applications" and the home's own Applications folder.
struct DotfilesHome {
    testing::TempDir home;
    testing::TempDir system_apps;
    std::vector<fs::path> folders{system_apps.path(), home / "Applications"};

    CategoryResult scan(std::span<const std::string> excludes = {},
                        ScopeList scope = std::nullopt) const {
        return scan_dotfiles(home.path(), excludes, scope, folders);
    }
    // The items by name.
    std::map<std::string, models::ScanItem> scan_by_name() const {
        auto items = scan();
        EXPECT_TRUE(items) << items.error();
        std::map<std::string, models::ScanItem> by_name;
        for (auto& item : items.value_or(std::vector<models::ScanItem>{}))
            by_name.emplace(item.name, item);
        return by_name;
    }
};

TEST(Dotfiles, ReportsUnrelatedHiddenDirectoriesAndSkipsTheRest) {
    DotfilesHome fx;
    write_file(fx.home / ".orphan" / "data", 1000);
    make_dir(fx.home / ".empty");
    make_dir(fx.home / "...");
    make_dir(fx.home / ".trash");  // only ".Trash" is kept
    make_dir(fx.home / "visible");
    write_file(fx.home / ".npmrc", 10);
    for (const char* kept : {".config", ".local", ".Trash", ".ssh", ".vim", ".emacs.d"})
        make_dir(fx.home / kept);
    // The application's own folders: the data directory, its old name, the delete log. Other
    // spellings are other programs' folders.
    for (const char* own : {".brindle", ".ambervale", ".kelvane", ".Brindle", ".KELVANE"})
        write_file(fx.home / own / "delete_log.jsonl", 10);
    // A link is no dot-directory, whatever it leads to: a cache moved to another disk and
    // linked back is found where its scanner opens it by name, never offered whole here.
    write_file(fx.home / "other-disk" / ".cache" / "pip" / "wheel", 100);
    fs::create_directory_symlink(fx.home / "other-disk" / ".cache", fx.home / ".cache");
    fs::create_symlink(fx.home / ".npmrc", fx.home / ".file-link");

    auto items = fx.scan_by_name();
    std::vector<std::string> names;
    for (const auto& [name, item] : items) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"...", ".Brindle", ".KELVANE", ".empty", ".orphan",
                                               ".trash"}));

    const models::ScanItem& orphan = items.at(".orphan");
    EXPECT_EQ(orphan.category, models::Category::Dotfiles);
    EXPECT_EQ(orphan.path, (fx.home / ".orphan").string());
    EXPECT_EQ(orphan.size_bytes, 1000u);
    EXPECT_TRUE(orphan.last_modified.has_value());
    EXPECT_FALSE(orphan.last_accessed.has_value());
    EXPECT_EQ(orphan.verdict, models::Verdict::Review);
    EXPECT_EQ(orphan.description, kNoApp);
    EXPECT_EQ(orphan.related_app, std::nullopt);
    EXPECT_TRUE(orphan.is_deletable);
    EXPECT_FALSE(orphan.has_children);
    EXPECT_EQ(orphan.id.size(), 36u);
    EXPECT_NE(orphan.id, items.at(".empty").id);
    EXPECT_EQ(items.at(".empty").size_bytes, 0u);
}

TEST(Dotfiles, RelatedAppKeepsTheFolderUntilItIs366DaysOld) {
    DotfilesHome fx;
    write_file(fx.system_apps / "Docker.app" / "Contents" / "Info.plist");
    make_dir(fx.home / ".docker");
    set_age(fx.home / ".docker", 365.5);
    EXPECT_TRUE(fx.scan_by_name().empty());

    set_age(fx.home / ".docker", 366.5);
    auto items = fx.scan_by_name();
    ASSERT_EQ(items.count(".docker"), 1u);
    const std::string app = (fx.system_apps / "Docker.app").string();
    EXPECT_EQ(items.at(".docker").related_app, app);
    EXPECT_EQ(items.at(".docker").description,
              "Related app exists (" + app + "), but this folder looks stale (>365 days old).");
}

TEST(Dotfiles, MatchesKeysAgainstApplicationStems) {
    DotfilesHome fx;
    // Gathered first, so it wins over R.app below for .docker.
    make_dir(fx.system_apps / "Docker.app");
    make_dir(fx.system_apps / "Visual Studio Code.app");
    make_dir(fx.system_apps / "übertool.app");
    make_dir(fx.system_apps / "NotAnApp.APP");
    make_dir(fx.system_apps / ".app");
    // An empty file counts: nothing checks that a bundle is a folder. Its stem "r" is in almost
    // every key.
    write_file(fx.home / "Applications" / "R.app");
    for (const char* dir : {".Docker", ".vscode", ".ÜBERTOOL", ".cargo", ".npm", ".app"}) {
        make_dir(fx.home / dir);
        set_age(fx.home / dir, 400);
    }
    auto items = fx.scan_by_name();
    auto related = [&](const std::string& name) { return items.at(name).related_app; };
    EXPECT_EQ(related(".Docker"), (fx.system_apps / "Docker.app").string());
    EXPECT_EQ(related(".vscode"), (fx.system_apps / "Visual Studio Code.app").string());
    // ASCII-only lower-casing would leave "Ü" and find no application.
    EXPECT_EQ(related(".ÜBERTOOL"), (fx.system_apps / "übertool.app").string());
    EXPECT_EQ(related(".cargo"), (fx.home / "Applications" / "R.app").string());
    // "npm" holds no "r" and ".APP" is no bundle; ".app" (no extension) is no bundle either,
    // while the folder ".app" has the key "app" that "übertool" does not hold.
    EXPECT_EQ(related(".npm"), std::nullopt);
    EXPECT_EQ(items.at(".npm").description, kNoApp);
    EXPECT_EQ(related(".app"), std::nullopt);
}

TEST(Dotfiles, ExcludeListAndScope) {
    DotfilesHome fx;
    make_dir(fx.home / ".npm");
    make_dir(fx.home / ".gradle" / "caches" / "project");
    make_dir(fx.home / ".other");
    const std::vector<std::string> excludes{"~/.npm"};
    auto items = fx.scan(excludes);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);

    const std::vector<fs::path> scope{fx.home / ".gradle" / "caches" / "project"};
    items = fx.scan({}, std::span(scope));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().name, ".gradle");
    items = fx.scan({}, std::span<const fs::path>());
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

TEST(Dotfiles, HomeThatCannotBeListedIsTheOnlyError) {
    testing::TempDir dir;
    const std::vector<fs::path> folders{dir / "missing-apps"};
    auto missing = scan_dotfiles(dir / "no-home", {}, std::nullopt, folders);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "read home: No such file or directory");
    write_file(dir / "file-home");
    auto file = scan_dotfiles(dir / "file-home", {}, std::nullopt, folders);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "read home: Not a directory");
}

}  // namespace
}  // namespace brindle::scanner::dotfiles
