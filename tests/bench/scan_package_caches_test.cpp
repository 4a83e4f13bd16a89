// The DevStores scan through the benchmark program, for the package caches and version managers
// other than pnpm.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "json/strict.hpp"
#include "models/json.hpp"
#include "support/bench_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

TEST(BenchScanPackageCaches, EveryDetectedNonEmptyFolderInRegistryOrder) {
    struct Root {
        std::string folder;
        std::string name;
        std::string store_kind;
        std::string description;
    };
    // Registry order, then each store's detection order.
    const std::vector<Root> roots = {
        {".npm", "npm", "npm", "npm cache and npx package leftovers."},
        {"Library/Caches/npm", "npm cache", "npm", "npm cache and npx package leftovers."},
        {"Library/Caches/Yarn", "Yarn", "yarn", "Yarn package cache (classic or Berry)."},
        {".yarn/berry/cache", "Yarn", "yarn", "Yarn package cache (classic or Berry)."},
        {".yarn/cache", "Yarn", "yarn", "Yarn package cache (classic or Berry)."},
        {".bun/install/cache", "bun", "bun", "bun install cache."},
        {"Library/Caches/pip", "pip", "pip", "pip HTTP and wheel caches."},
        {".cache/pip", "pip", "pip", "pip HTTP and wheel caches."},
        {".cargo/registry", "Cargo registry", "cargo",
         "Rust crates cache; safe to trim (re-download)."},
        {".gradle/caches", "Gradle caches", "gradle",
         "Gradle build caches; safe to clear (re-download)."},
        {".m2/repository", "Maven repository", "maven",
         "Local Maven artifacts; safe to trim (re-download)."},
        {".cocoapods/repos", "CocoaPods specs", "cocoapods",
         "CocoaPods spec repos; can be re-downloaded."},
        {"Library/Caches/CocoaPods", "CocoaPods cache", "cocoapods",
         "CocoaPods downloaded pod cache; safe to clear (re-download)."},
        {".nvm/versions/node", "Node (nvm)", "nvm",
         "nvm Node.js versions. Newest may still be active."},
        {".pyenv/versions", "Python (pyenv)", "pyenv",
         "pyenv Python versions. Newest may still be active."},
        {".rbenv/versions", "Ruby (rbenv)", "rbenv",
         "rbenv Ruby versions. Newest may still be active."},
    };
    testing::TempHome home;
    // Made in reverse so that no listing order can stand in for the registry's.
    for (std::size_t i = roots.size(); i-- > 0;)
        testing::write_file(home / roots[i].folder / "content" / "blob", 100 + i);
    testing::make_dir(home / ".cache/pnpm");  // empty: no item

    const testing::BenchRun run = testing::run_bench({"scan", "--category", "DevStores"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto out = json::parse(run.out);
    ASSERT_TRUE(out.has_value()) << out.error();
    const json::Value& items = (*out)["items"];
    ASSERT_EQ(items.size(), roots.size()) << run.out;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        auto item = models::from_value<models::ScanItem>(items[i]);
        ASSERT_TRUE(item.has_value()) << item.error();
        EXPECT_EQ(item->path, (home / roots[i].folder).string()) << i;
        EXPECT_EQ(item->name, roots[i].name) << roots[i].folder;
        EXPECT_EQ(models::name(*item->store_kind), roots[i].store_kind) << roots[i].folder;
        EXPECT_EQ(item->description, roots[i].description) << roots[i].folder;
        EXPECT_EQ(item->size_bytes, 100 + i) << roots[i].folder;
        EXPECT_EQ(item->category, models::Category::DevStores) << roots[i].folder;
    }
}

TEST(BenchScanPackageCaches, DanglingLinksAndEmptyFoldersGiveNoItems) {
    testing::TempHome home;
    testing::make_dir(home / ".m2/repository/net");
    testing::make_dir(home / ".cargo");
    std::filesystem::create_symlink(home / "gone", home / ".cargo/registry");
    testing::make_dir(home / ".nvm/versions/node/v22.0.0");
    const testing::BenchRun run = testing::run_bench({"scan", "--category", "DevStores"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto out = json::parse(run.out);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_TRUE((*out)["items"].empty()) << run.out;
}

}  // namespace
}  // namespace brindle::bench
