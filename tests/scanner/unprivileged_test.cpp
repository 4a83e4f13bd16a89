// Library folders that exist but cannot be opened, which root never meets: checked in a forked
// child that has dropped to an unprivileged user.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "scanner/backups.hpp"
#include "scanner/developer.hpp"
#include "scanner/system_cache.hpp"
#include "support/child.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner {
namespace {

namespace fs = std::filesystem;

// Each case shuts one folder a scanner must list to everyone but root and gives it a listable
// sibling with content; the expected error shows that the closed folder fails the whole scan
// instead of being skipped.
TEST(UnprivilegedScanners, AFolderThatCannotBeOpenedFailsTheScan) {
    if (!testing::running_as_root()) GTEST_SKIP() << "only root can drop to another user";
    testing::TempDir no_tools;
    testing::ScopedEnv path("PATH", no_tools.path().string());  // no ps
    struct Case {
        const char* closed;  // made 0700, owned by root
        const char* sibling;
        std::function<CategoryResult(const fs::path&)> scan;
        const char* error;
    };
    const Case cases[] = {
        {"Library/Developer/Xcode/DerivedData", "Library/Developer/Xcode/Archives/a",
         [](const fs::path& home) { return developer::scan_developer(home, {}, std::nullopt); },
         "read DerivedData: Permission denied"},
        {"Library/Saved Application State", "Library/Caches/com.example.a",
         [](const fs::path& home) {
             return system_cache::scan_system_cache(home, {}, std::nullopt);
         },
         "Saved state: Permission denied"},
        {"Library/Application Support/MobileSync/Backup", "Library/Application Support/x",
         [](const fs::path& home) { return backups::scan_mobile_backups(home, {}, std::nullopt); },
         "MobileSync: Permission denied"},
    };
    for (const Case& c : cases) {
        testing::TempDir home;
        testing::make_dir(home / c.closed / "inside");
        testing::make_dir(home / c.sibling);
        testing::open_to_everyone(home.path());
        // After the whole home is opened to everyone, only the closed folder goes back to 0700, so
        // the child is denied there alone.
        ASSERT_EQ(::chmod((home / c.closed).c_str(), 0700), 0);
        // The child returns a report that is empty when expect_equal finds the scan's error equal
        // to the case's; a scan that succeeds reports "(success)" and so fails.
        const std::string report = testing::in_unprivileged_child([&] {
            auto items = c.scan(home.path());
            return testing::expect_equal(c.closed, items ? "(success)" : items.error(), c.error);
        });
        EXPECT_EQ(report, "");
    }
}

}  // namespace
}  // namespace brindle::scanner
