/*
 * Checks that the pip store finds ~/Library/Caches/pip and ~/.cache/pip and lists the HTTP cache
 * and the wheels, or other subfolders when neither is present.
 */
#include "dev_stores/stores/pip.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::stores::pip {
namespace {

namespace fs = std::filesystem;
using testing::make_dir;
using testing::write_file;

TEST(PipDetect, LibraryCacheFirst) {
    testing::TempHome home;
    make_dir(home / ".cache/pip");
    make_dir(home / "Library/Caches/pip");
    const std::string description = "pip HTTP and wheel caches.";
    // Both roots share the label and the description, and the Library cache comes first even
    // though it is created second.
    EXPECT_EQ(PipStore().detect(home.path()),
              (std::vector<StoreRoot>{
                  {home / "Library/Caches/pip", "pip", description, models::StoreKind::Pip},
                  {home / ".cache/pip", "pip", description, models::StoreKind::Pip},
              }));
}

// Wheels are counted after the empty ones are dropped: up to 20 are shown one by one, more as
// one entry for the folder.
TEST(PipInventory, HttpCacheAndWheelsOneByOneOrAsOneEntry) {
    struct Case {
        int non_empty;
        int empty;
        bool one_wheels_entry;
    };
    // Twenty wheels are listed singly and twenty-one collapse into one entry. Twenty plus an empty
    // folder is still listed singly, because the empty one is not counted.
    const std::vector<Case> cases = {{20, 0, false}, {21, 0, true}, {20, 1, false}};
    for (const Case& c : cases) {
        testing::TempHome home;
        const fs::path root = home / ".cache/pip";
        make_dir(root / "http");
        for (int i = 0; i < c.non_empty; ++i)
            write_file(root / "wheels" / ("w" + std::to_string(i)) / "pkg.whl", 10 + i);
        for (int i = 0; i < c.empty; ++i) make_dir(root / "wheels" / ("empty" + std::to_string(i)));
        // selfcheck is not expected among the entries while http or wheels exist.
        write_file(root / "selfcheck/state.json", 5);

        auto shown = testing::shown_entries(PipStore(), home.path());
        const std::string title = std::to_string(c.non_empty) + "+" + std::to_string(c.empty);
        // For example, 21+0 expects the wheels folder and the HTTP cache, 2 entries, while 20+1
        // expects 20 wheels plus the HTTP cache, 21.
        const std::size_t expected_size = c.one_wheels_entry ? 2u : 1u + c.non_empty;
        ASSERT_EQ(shown.size(), expected_size) << title;
        // The empty HTTP cache is still listed, at size 0, last.
        EXPECT_EQ(shown.back().name, "pip HTTP cache") << title;
        EXPECT_EQ(shown.back().size_bytes, 0u) << title;
        if (c.one_wheels_entry) {
            EXPECT_EQ(shown.front().name, "pip wheels") << title;
            EXPECT_EQ(shown.front().path, (root / "wheels").string()) << title;
        } else {
            // Largest first.
            EXPECT_EQ(shown.front().name, "wheel w" + std::to_string(c.non_empty - 1)) << title;
            // Each wheel's size is 10 plus its index, so w0 is the smallest and sits just before
            // the HTTP cache.
            EXPECT_EQ(shown[c.non_empty - 1].name, "wheel w0") << title;
        }
    }
}

TEST(PipInventory, NeitherHttpNorWheelsListsNonEmptySubfolders) {
    testing::TempHome home;
    const fs::path root = home / "Library/Caches/pip";
    write_file(root / "selfcheck/state.json", 50);
    write_file(root / "cache/x", 70);
    make_dir(root / "empty");
    write_file(root / "loose", 90);
    // selfcheck and cache are listed by name, while the empty folder and the loose file are not.
    EXPECT_EQ(testing::entry_names(testing::shown_entries(PipStore(), home.path())),
              (std::vector<std::string>{"cache", "selfcheck"}));
}

}  // namespace
}  // namespace brindle::dev_stores::stores::pip
