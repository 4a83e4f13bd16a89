// Gradle, Maven and CocoaPods list the non-empty subfolders of their roots and nothing else.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dev_stores/stores/cocoapods.hpp"
#include "dev_stores/stores/gradle.hpp"
#include "dev_stores/stores/maven.hpp"
#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::stores {
namespace {

namespace fs = std::filesystem;
using models::StoreKind;
using testing::make_dir;
using testing::write_file;

// One expected root: its folder relative to home, plus the label and description detect must
// report for it.
struct Root {
    std::string folder;
    std::string label;
    std::string description;
};

// A store under test, the kind its roots must carry, and the roots it should detect.
struct Store {
    std::shared_ptr<DevStore> store;
    StoreKind kind;
    std::vector<Root> roots;  // in detection order
};

// Built on first call and shared by both tests, so the same store objects serve every case.
const std::vector<Store>& sized_subfolder_stores() {
    static const std::vector<Store> stores = {
        {std::make_shared<gradle::GradleStore>(),
         StoreKind::Gradle,
         {{".gradle/caches", "Gradle caches",
           "Gradle build caches; safe to clear (re-download)."}}},
        {std::make_shared<maven::MavenStore>(),
         StoreKind::Maven,
         {{".m2/repository", "Maven repository",
           "Local Maven artifacts; safe to trim (re-download)."}}},
        {std::make_shared<cocoapods::CocoapodsStore>(),
         StoreKind::Cocoapods,
         {{".cocoapods/repos", "CocoaPods specs", "CocoaPods spec repos; can be re-downloaded."},
          {"Library/Caches/CocoaPods", "CocoaPods cache",
           "CocoaPods downloaded pod cache; safe to clear (re-download)."}}},
    };
    return stores;
}

TEST(SizedSubfolderStores, DetectEachExistingRootInOrder) {
    for (const Store& s : sized_subfolder_stores()) {
        for (std::size_t only = 0; only <= s.roots.size(); ++only) {
            // `only` < roots: just that root exists; == roots: all of them, made in reverse.
            testing::TempHome home;
            std::vector<StoreRoot> expected;
            for (std::size_t i = 0; i < s.roots.size(); ++i) {
                if (only != s.roots.size() && i != only) continue;
                const Root& r = s.roots[i];
                expected.push_back({home / r.folder, r.label, r.description, s.kind});
            }
            // Folders are made last-to-first, so a correct order cannot come from creation order.
            for (auto it = expected.rbegin(); it != expected.rend(); ++it) make_dir(it->path);
            EXPECT_EQ(s.store->detect(home.path()), expected) << models::name(s.kind) << only;
        }
        // A home without any of the folders must give no roots at all.
        testing::TempHome empty;
        EXPECT_TRUE(s.store->detect(empty.path()).empty()) << models::name(s.kind);
    }
}

TEST(SizedSubfolderStores, ListNonEmptySubfoldersOnly) {
    for (const Store& s : sized_subfolder_stores()) {
        for (const Root& r : s.roots) {
            testing::TempHome home;
            const fs::path root = home / r.folder;
            // Two sized subfolders, an empty subfolder and a loose file. Only org and com may
            // appear, so empty folders and plain files at the root give no entry.
            write_file(root / "org/apache/a.jar", 300);
            write_file(root / "com/google/b.jar", 200);
            make_dir(root / "net");
            write_file(root / "loose-file.lock", 999);
            EXPECT_EQ(testing::entry_names(testing::shown_entries(*s.store, home.path())),
                      (std::vector<std::string>{"org", "com"}))
                << r.folder;
        }
    }
}

}  // namespace
}  // namespace brindle::dev_stores::stores
