/*
 * Checks scoped_scan_replaces, which decides whether an item cached from an earlier scan gives way
 * to a scan of one category limited to a list of places, given the home folder. The table test
 * runs every case with the home "/h" and reports the case's label on a mismatch; a second test
 * shows that the Downloads rule depends on the home. Together the cases fix the rules: the
 * category must match, places compare by path parts rather than by text, no scope or an empty list
 * takes the whole category, and LargeFiles items from the Downloads pass follow a scope inside
 * Downloads.
 */
#include "scan_cache/replace.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brindle::scan_cache {
namespace {

namespace fs = std::filesystem;
using models::Category;

// The item's description when it is not the Downloads pass text. It stands for an item found by
// the ordinary walk, and such items get no Downloads rule.
constexpr const char* kWalkDescription = "Large file (≥ 1000 bytes). Review before deleting.";

// In these cases an item above the scope is replaced for DevStores and Trash. A DevCache item that
// contains the scope, as node_modules contains left-pad, is kept.
TEST(ScopedScanReplaces, ByCategoryAndPlaceAgainstTheScope) {
    struct Case {
        const char* what;
        Category scanned;
        std::optional<std::vector<fs::path>> scope;
        Category item_category;
        std::string item_path;
        std::string description;
        bool replaced;
    };
    // Paths compare by part. "/h/work/application" shares the text prefix of "/h/work/app" yet
    // lies beside it, while "/h/work//app/" and "/h/work/app/x/" match once separators are set
    // aside.
    const std::vector<fs::path> project = {"/h/work/app"};
    // A scope inside Downloads. With it, the pass item "/h/Downloads/old.dmg" is replaced though
    // it lies beside the scope. The walk item "/h/Downloads/big.zip" is not replaced, and neither
    // is a pass-text item two folders down in "sub/deep".
    const std::vector<fs::path> in_downloads = {"/h/Downloads/sub/new.zip"};
    const std::vector<fs::path> none = {};
    const std::vector<Case> cases = {
        {"at the scope", Category::Dotfiles, project, Category::Dotfiles, "/h/work/app", "", true},
        {"under the scope", Category::Dotfiles, project, Category::Dotfiles, "/h/work/app/x", "",
         true},
        {"separators carry no weight", Category::Dotfiles, std::vector<fs::path>{"/h/work//app/"},
         Category::Dotfiles, "/h/work/app/x/", "", true},
        {"above the scope", Category::DevStores, project, Category::DevStores, "/h/work", "", true},
        {"home's Trash item above a scope", Category::Trash, std::vector<fs::path>{"/h/.Trash/old"},
         Category::Trash, "/h/.Trash", "", true},
        {"beside the scope", Category::Dotfiles, project, Category::Dotfiles, "/h/work/other", "",
         false},
        {"sibling sharing a prefix", Category::Dotfiles, project, Category::Dotfiles,
         "/h/work/application", "", false},
        {"another category at the scope", Category::Dotfiles, project, Category::DevCache,
         "/h/work/app", "", false},
        {"DevCache under the scope", Category::DevCache, project, Category::DevCache,
         "/h/work/app/node_modules", "", true},
        {"DevCache keeps its containing item", Category::DevCache,
         std::vector<fs::path>{"/h/work/app/node_modules/left-pad"}, Category::DevCache,
         "/h/work/app/node_modules", "", false},
        {"DevCache beside the scope", Category::DevCache, project, Category::DevCache,
         "/h/work/lib/target", "", false},
        {"Downloads pass reruns", Category::LargeFiles, in_downloads, Category::LargeFiles,
         "/h/Downloads/old.dmg", std::string(kDownloadsPassDescription), true},
        {"Downloads folder itself as scope", Category::LargeFiles,
         std::vector<fs::path>{"/h/Downloads"}, Category::LargeFiles, "/h/Downloads/old.dmg",
         std::string(kDownloadsPassDescription), true},
        {"walk item beside a Downloads scope", Category::LargeFiles, in_downloads,
         Category::LargeFiles, "/h/Downloads/big.zip", kWalkDescription, false},
        {"Downloads pass not run outside Downloads", Category::LargeFiles, project,
         Category::LargeFiles, "/h/Downloads/old.dmg", std::string(kDownloadsPassDescription),
         false},
        {"Downloads-pass item under a home scope", Category::LargeFiles,
         std::vector<fs::path>{"/h"}, Category::LargeFiles, "/h/Downloads/old.dmg",
         std::string(kDownloadsPassDescription), true},
        {"walk item under a home scope", Category::LargeFiles, std::vector<fs::path>{"/h"},
         Category::LargeFiles, "/h/Downloads/big.zip", kWalkDescription, true},
        {"Downloads-pass text outside Downloads", Category::LargeFiles, in_downloads,
         Category::LargeFiles, "/h/Downloads/sub/deep/a.dmg",
         std::string(kDownloadsPassDescription), false},
        {"empty scope list replaces the category", Category::Dotfiles, none, Category::Dotfiles,
         "/anywhere", "", true},
        {"empty scope list keeps other categories", Category::Dotfiles, none, Category::SystemCache,
         "/anywhere", "", false},
        {"no scope replaces the category", Category::SystemCache, std::nullopt,
         Category::SystemCache, "/anywhere", "", true},
    };
    for (const Case& c : cases) {
        models::ScanItem item;
        item.category = c.item_category;
        item.path = c.item_path;
        item.description = c.description;
        scanner::ScopeList scope;
        // A case with no scope leaves the list unset, while `none` gives a set but empty span. The
        // cases expect both to replace the whole category and nothing of another category.
        if (c.scope) scope = std::span<const fs::path>(*c.scope);
        // Every case passes "/h" as the home, which puts Downloads at "/h/Downloads".
        EXPECT_EQ(scoped_scan_replaces(c.scanned, scope, item, "/h"), c.replaced) << c.what;
    }
}

// With an empty home path, the pass item in Downloads is kept although a scope lies in the same
// folder.
TEST(ScopedScanReplaces, WithoutHomeTheDownloadsRuleIsOff) {
    models::ScanItem item;
    item.category = Category::LargeFiles;
    item.path = "/h/Downloads/old.dmg";
    item.description = std::string(kDownloadsPassDescription);
    const std::vector<fs::path> scope = {"/h/Downloads/new.zip"};
    EXPECT_FALSE(scoped_scan_replaces(Category::LargeFiles, std::span<const fs::path>(scope), item,
                                      fs::path()));
}

}  // namespace
}  // namespace brindle::scan_cache
