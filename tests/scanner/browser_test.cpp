#include "scanner/browser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <string>
#include <vector>

#include "events/sink.hpp"
#include "scanner/engine.hpp"
#include "scanner/table.hpp"
#include "support/items.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner::browser {
namespace {

namespace fs = std::filesystem;
using models::BrowserKind;
using models::ScanItem;

// Every cache folder in the order the scanner reports them.
const std::vector<std::pair<std::string, std::string>> kAllFolders = {
    {"Chrome", "Library/Caches/Google/Chrome"},
    {"Microsoft Edge", "Library/Caches/Microsoft Edge"},
    {"Brave", "Library/Caches/BraveSoftware/Brave-Browser"},
    {"Arc", "Library/Caches/company.thebrowser.Browser"},
    {"Vivaldi", "Library/Caches/Vivaldi"},
    {"Chromium", "Library/Caches/Chromium"},
    {"Opera", "Library/Caches/com.operasoftware.Opera"},
    {"Firefox", "Library/Caches/Firefox"},
    {"Safari", "Library/Caches/com.apple.Safari"},
    {"Chrome (headless)", "Library/Caches/Google/Chrome-headless"},
    {"Chrome (legacy)", "Library/Caches/com.google.Chrome"},
    {"Safari (LocalStorage)", "Library/Safari/LocalStorage"},
    {"Safari (container)", "Library/Containers/com.apple.Safari/Data/Library/Caches"},
    {"Microsoft Edge (legacy)", "Library/Caches/com.microsoft.edgemac"},
    {"Brave (legacy)", "Library/Caches/com.brave.Browser"},
    {"Arc (legacy)", "Library/Caches/Arc"},
    {"Firefox (legacy)", "Library/Caches/org.mozilla.firefox"},
};

class BrowserScan : public ::testing::Test {
  protected:
    std::vector<ScanItem> scan(std::vector<std::string> excludes = {},
                               std::optional<std::vector<fs::path>> scope = std::nullopt) {
        ScopeList list;
        if (scope) list = std::span<const fs::path>(*scope);
        return scan_browser_cache(home_.path(), excludes, list);
    }
    void fill_all() {
        for (const auto& [name, folder] : kAllFolders) testing::write_file(home_ / folder / "f", 7);
    }
    std::vector<std::string> all_names_but(const std::vector<std::string>& left_out) {
        std::vector<std::string> out;
        for (const auto& [name, folder] : kAllFolders)
            if (std::ranges::find(left_out, name) == left_out.end()) out.push_back(name);
        return out;
    }

    testing::TempHome home_;
};

TEST_F(BrowserScan, SpecsMatchTheTableInKindOrder) {
    auto specs = browser_specs(home_.path());
    ASSERT_EQ(specs.size(), 9u);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(specs[i].kind, models::kAllBrowserKinds[i]);
        EXPECT_EQ(specs[i].display_name, kAllFolders[i].first);
        EXPECT_EQ(specs[i].cache_dir, home_ / kAllFolders[i].second);
    }
    EXPECT_EQ(specs[0].profile_root, home_ / "Library/Application Support/Google/Chrome");
    EXPECT_EQ(specs[3].profile_root, home_ / "Library/Application Support/Arc/User Data");
    EXPECT_EQ(specs[7].profile_root, home_ / "Library/Application Support/Firefox");
    EXPECT_EQ(specs[8].profile_root, std::nullopt);
}

TEST_F(BrowserScan, NoBrowserGivesNothingAndSafariAloneGivesOneItem) {
    EXPECT_TRUE(scan().empty());
    const fs::path safari = home_ / "Library/Caches/com.apple.Safari";
    testing::write_file(safari / "Cache.db", 1);
    testing::set_mtime(safari, 1'700'000'000);

    auto items = scan();
    ASSERT_EQ(items.size(), 1u);
    const ScanItem& item = items[0];
    EXPECT_TRUE(std::regex_match(
        item.id,
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(item.category, models::Category::Browser);
    EXPECT_EQ(item.name, "Safari");
    EXPECT_EQ(item.path, safari.string());
    EXPECT_EQ(item.size_bytes, 1u);
    EXPECT_EQ(item.last_modified, 1'700'000'000);
    EXPECT_EQ(item.last_accessed, 1'700'000'000);
    EXPECT_EQ(item.verdict, models::Verdict::Remove);
    EXPECT_EQ(item.description, "Safari cache. Rebuilds on next use.");
    EXPECT_EQ(item.related_app, "safari");
    EXPECT_TRUE(item.is_deletable);
    EXPECT_EQ(item.store_kind, std::nullopt);
    EXPECT_FALSE(item.has_children);
    EXPECT_EQ(item.cache_kind, std::nullopt);
    EXPECT_EQ(item.browser_kind, BrowserKind::Safari);
}

TEST_F(BrowserScan, AnEmptyFolderGivesNoItemAndOneByteGivesOne) {
    testing::make_dir(home_ / "Library/Caches/Google/Chrome/Default");
    EXPECT_TRUE(scan().empty());
    testing::write_file(home_ / "Library/Caches/Google/Chrome/Default/x", 1);
    EXPECT_EQ(testing::item_names(scan()), std::vector<std::string>{"Chrome"});
}

TEST_F(BrowserScan, AllSeventeenFoldersInTableOrder) {
    fill_all();
    auto items = scan();
    ASSERT_EQ(items.size(), kAllFolders.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(kAllFolders[i].first);
        EXPECT_EQ(items[i].name, kAllFolders[i].first);
        EXPECT_EQ(items[i].path, (home_ / kAllFolders[i].second).string());
        EXPECT_EQ(items[i].size_bytes, 7u);
        EXPECT_EQ(items[i].verdict, models::Verdict::Remove);
        EXPECT_TRUE(items[i].is_deletable);
        if (i < 9) {
            const BrowserKind kind = models::kAllBrowserKinds[i];
            EXPECT_EQ(items[i].browser_kind, kind);
            EXPECT_EQ(items[i].related_app, std::string(models::name(kind)));
            EXPECT_EQ(items[i].has_children, kind != BrowserKind::Safari);
            if (kind != BrowserKind::Safari) {
                EXPECT_EQ(items[i].description,
                          "Browser cache by profile. Cache rebuilds on next use; bookmarks and "
                          "sign-in are untouched.");
            }
        } else {
            EXPECT_EQ(items[i].browser_kind, std::nullopt);
            EXPECT_EQ(items[i].related_app, std::nullopt);
            EXPECT_FALSE(items[i].has_children);
            EXPECT_EQ(items[i].description, "Browser cache; will be rebuilt on next use.");
        }
    }
    EXPECT_NE(items[0].id, items[1].id);
}

TEST_F(BrowserScan, ExclusionIsJudgedOnTheFolderItself) {
    fill_all();
    // Inside a folder: the folder stays. The folder itself, or a folder above it: dropped.
    EXPECT_EQ(testing::item_names(scan({"~/Library/Caches/Google/Chrome/Default"})),
              all_names_but({}));
    EXPECT_EQ(testing::item_names(scan({"~/Library/Caches/Firefox"})), all_names_but({"Firefox"}));
    EXPECT_EQ(testing::item_names(scan({(home_ / "Library/Caches/Google").string()})),
              all_names_but({"Chrome", "Chrome (headless)"}));
}

TEST_F(BrowserScan, ScopeKeepsTheFoldersItTouches) {
    fill_all();
    EXPECT_EQ(testing::item_names(
                  scan({}, std::vector<fs::path>{home_ / "Library/Caches/Google/Chrome/Default"})),
              std::vector<std::string>{"Chrome"});
    EXPECT_EQ(testing::item_names(scan({}, std::vector<fs::path>{home_ / "Library/Caches"})),
              all_names_but({"Safari (LocalStorage)", "Safari (container)"}));
    EXPECT_TRUE(scan({}, std::vector<fs::path>{}).empty());
}

TEST_F(BrowserScan, TheDefaultTableScansBrowsers) {
    testing::write_file(home_ / "Library/Caches/Firefox/f", 3);
    models::ScanConfig config;
    config.enabled_categories = {models::Category::Browser};
    events::NullSink sink;
    const std::atomic<bool> cancel{false};
    auto outcome = run_scan(sink, cancel, config, false, ScanScope::full(), nullptr, {});
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(testing::item_names(outcome->items), std::vector<std::string>{"Firefox"});
}

TEST_F(BrowserScan, ProfilesAreListedOnlyForABrowsersOwnCacheFolder) {
    fill_all();
    testing::write_file(home_ / "Library/Caches/Google/Chrome/Default/x", 5);
    testing::write_file(home_ / "Library/Caches/com.apple.Safari/Sub/x", 5);
    testing::write_file(home_ / "Library/Caches/Google/Chrome-headless/Default/x", 5);
    const std::string chrome = (home_ / "Library/Caches/Google/Chrome").string();

    auto listed = list_browser_profiles(home_.path(), chrome + "/");
    ASSERT_EQ(listed.entries.size(), 1u);
    EXPECT_EQ(listed.entries[0].name, "Default");
    EXPECT_EQ(list_browser_profiles(home_.path(), chrome).entries, listed.entries);

    for (const std::string& other :
         {(home_ / "Library/Caches/com.apple.Safari").string(),
          (home_ / "Library/Caches/Google/Chrome-headless").string(),
          (home_ / "Library/Caches/Google").string(), chrome + "/../Chrome", std::string("")}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(list_browser_profiles(home_.path(), other), models::StoreEntriesResult{});
    }
}

}  // namespace
}  // namespace brindle::scanner::browser
