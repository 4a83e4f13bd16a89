#include "auto_scan/categories.hpp"

#include <gtest/gtest.h>

#include <vector>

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
    EXPECT_EQ(enabled_categories(chosen), chosen);
}

}  // namespace
}  // namespace brindle::auto_scan
