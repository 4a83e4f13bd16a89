/*
 * Runs run_scan over default_scanner_table to check which scanner each Category reaches and how
 * the scanners share work. Detection of developer package stores feeds both the DevStores items
 * and extra exclude entries handed to the other scanners, so a store folder is reported only by
 * DevStores. Each test builds a TempHome, enables a few categories and compares the items, in
 * order, with what each scanner should find.
 */
#include "scanner/table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "dev_stores/detection.hpp"
#include "events/sink.hpp"
#include "scanner/engine.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner {
namespace {

namespace fs = std::filesystem;
using models::Category;

// Puts one pnpm store file in Library/pnpm and an empty .cache/pnpm, and swaps the Dotfiles
// scanner for a stub that only records the excludes it receives. DevStores must report exactly
// what dev_stores::scan_roots finds, one item. Dotfiles gets the user's entries first, then both
// detected store folders, the empty one included.
TEST(DefaultScannerTable, DevStoresItemsAndStoreFoldersComeFromDetection) {
    testing::TempHome home;
    testing::write_file(home / "Library/pnpm/store/v10/a", 100);
    testing::make_dir(home / ".cache/pnpm");

    ScannerTable table = default_scanner_table();
    std::vector<std::string> dotfiles_excludes;
    // Table entries are plain callables, so one can be replaced before the table is passed to
    // run_scan.
    table.dotfiles = [&](const fs::path&, std::span<const std::string> excludes, ScopeList) {
        dotfiles_excludes.assign(excludes.begin(), excludes.end());
        return CategoryResult(std::vector<models::ScanItem>{});
    };
    models::ScanConfig config;
    config.enabled_categories = {Category::DevStores, Category::Dotfiles};
    config.exclude_paths = {"~/elsewhere"};
    events::NullSink sink;
    const std::atomic<bool> cancel{false};

    auto outcome = run_scan(table, sink, cancel, config, false, ScanScope::full(), nullptr, {});
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(outcome->items,
              *dev_stores::scan_roots(home.path(), config.exclude_paths, std::nullopt));
    ASSERT_EQ(outcome->items.size(), 1u);
    EXPECT_EQ(dotfiles_excludes,
              (std::vector<std::string>{"~/elsewhere", (home / "Library/pnpm").string(),
                                        (home / ".cache/pnpm").string()}));
}

TEST(DefaultScannerTable, RunsDotfilesAppSupportAndDormantAppsWithStoreFoldersLeftOut) {
    testing::TempHome home;
    testing::TempDir no_tools;
    testing::ScopedEnv path("PATH", no_tools.path().string());  // no mdls: no Spotlight date
    testing::make_dir(home / ".orphan");
    testing::write_file(home / ".npm/_cacache/index", 10);   // the npm store folder
    testing::write_file(home / "Library/Caches/npm/x", 10);  // the other npm store folder
    testing::make_dir(home / "Library/Caches/org.gone.App");
    testing::make_dir(home / "Applications/Old.app");

    models::ScanConfig config;
    config.enabled_categories = {Category::Dotfiles, Category::AppSupport, Category::DormantApps};
    events::NullSink sink;
    const std::atomic<bool> cancel{false};
    auto outcome = run_scan(default_scanner_table(), sink, cancel, config, false, ScanScope::full(),
                            nullptr, {});
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    std::vector<std::pair<Category, std::string>> found;
    for (const models::ScanItem& item : outcome->items)
        found.emplace_back(item.category, item.name);
    EXPECT_EQ(found, (std::vector<std::pair<Category, std::string>>{
                         {Category::Dotfiles, ".orphan"},
                         {Category::DormantApps, "Old"},
                         {Category::AppSupport, "org.gone.App"}}));
}

// Library/Caches/npm is left out of SystemCache even though DevStores is not enabled, so store
// detection feeds the excludes on its own. The order again is DeveloperTools, SystemCache,
// Backups, the reverse of the config's list, and the DerivedData folder is named with a
// "DerivedData " prefix.
TEST(DefaultScannerTable, RunsDeveloperToolsSystemCacheAndBackups) {
    testing::TempHome home;
    testing::TempDir no_tools;
    testing::ScopedEnv path("PATH", no_tools.path().string());  // no ps: nothing is running
    testing::make_dir(home / "Library/Developer/Xcode/DerivedData/App-x");
    testing::write_file(home / "Library/Caches/npm/x", 10);  // a store folder: DevStores' item
    testing::make_dir(home / "Library/Caches/com.example.cache");
    testing::make_dir(home / "Library/Application Support/MobileSync/Backup/0001");

    models::ScanConfig config;
    config.enabled_categories = {Category::Backups, Category::SystemCache,
                                 Category::DeveloperTools};
    events::NullSink sink;
    const std::atomic<bool> cancel{false};
    auto outcome = run_scan(default_scanner_table(), sink, cancel, config, false, ScanScope::full(),
                            nullptr, {});
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    std::vector<std::pair<Category, std::string>> found;
    for (const models::ScanItem& item : outcome->items)
        found.emplace_back(item.category, item.name);
    EXPECT_EQ(found, (std::vector<std::pair<Category, std::string>>{
                         {Category::DeveloperTools, "DerivedData App-x"},
                         {Category::SystemCache, "com.example.cache"},
                         {Category::Backups, "0001"}}));
}

}  // namespace
}  // namespace brindle::scanner
