/*
 * Tests how the categories to scan are chosen. A chosen list is passed through as given, and an
 * empty one becomes the full scan order. A saved configuration in a temporary home supplies the
 * list, or the error of reading it.
 */
#include "auto_scan/categories.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "config/config.hpp"
#include "support/temp_home.hpp"

namespace brindle::auto_scan {
namespace {

using models::Category;

TEST(EnabledCategories, EmptyMeansAllInScanOrder) {
    const std::vector<Category> all = {
        Category::Dotfiles,  Category::DormantApps, Category::AppSupport, Category::DeveloperTools,
        Category::DevStores, Category::SystemCache, Category::DevCache,   Category::Browser,
        Category::Backups,   Category::LargeFiles,  Category::Downloads,  Category::Trash,
    };
    EXPECT_EQ(enabled_categories({}), all);
    const std::vector<Category> chosen = {Category::Trash, Category::DevCache, Category::Trash};
    // The chosen list keeps its order and its repeated Trash; nothing is sorted or removed.
    EXPECT_EQ(enabled_categories(chosen), chosen);
}

TEST(ReadEnabledCategories, FromTheStoredConfiguration) {
    testing::TempHome home;
    config::AppConfig stored;
    // The reader appends DevStores, Downloads and Trash when they are missing; these are there.
    stored.scan.enabled_categories = {Category::Trash, Category::DevCache, Category::Downloads,
                                      Category::DevStores, Category::Trash};
    ASSERT_TRUE(config::save_app_config(stored));
    EXPECT_EQ(read_enabled_categories(), stored.scan.enabled_categories);

    // A configuration that cannot be read is the reader's error, not a list.
    std::filesystem::remove(home / ".brindle/config.json");
    // A directory in place of `config.json` makes the read fail with an error beginning "read
    // config: ".
    testing::make_dir(home / ".brindle/config.json");
    const auto broken = read_enabled_categories();
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("read config: ")) << broken.error();
}

}  // namespace
}  // namespace brindle::auto_scan
