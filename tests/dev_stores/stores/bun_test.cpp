/*
 * Checks that the bun store finds only ~/.bun/install/cache and lists its top-level files and
 * folders, each judged by its own age.
 */
#include "dev_stores/stores/bun.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::stores::bun {
namespace {

using testing::make_dir;
using testing::set_age;
using testing::write_file;

TEST(BunDetect, OnlyTheInstallCache) {
    testing::TempHome home;
    EXPECT_TRUE(BunStore().detect(home.path()).empty());
    make_dir(home / ".bun/install/cache");
    EXPECT_EQ(BunStore().detect(home.path()),
              (std::vector<StoreRoot>{{home / ".bun/install/cache", "bun", "bun install cache.",
                                       models::StoreKind::Bun}}));
}

TEST(BunInventory, NonEmptyFilesAndFoldersByNameInTheDefaultOrder) {
    testing::TempHome home;
    const auto root = home / ".bun/install/cache";
    write_file(root / "react@18.2.0@@@1/package.json", 400);
    write_file(root / "zod@3.22.4@@@1/package.json", 100);
    set_age(root / "zod@3.22.4@@@1", 200);
    write_file(root / "abc123.npm", 50);
    set_age(root / "abc123.npm", 45);
    // The zero-byte file and the empty folder are expected to be left out.
    write_file(root / "empty.npm", 0);
    make_dir(root / "empty@1.0.0@@@1");

    // zod, aged 200 days, is removed, and abc123.npm, aged 45 days, goes to review. react keeps
    // its fresh time and stays, without the deletable mark. Each size is the number of bytes
    // written beneath that name.
    EXPECT_EQ(testing::entry_lines(testing::shown_entries(BunStore(), home.path())),
              (std::vector<std::string>{
                  "zod@3.22.4@@@1 | Remove | Unused for 200 days | 100 | deletable",
                  "abc123.npm | Review | Last touched 45 days ago | 50 | deletable",
                  "react@18.2.0@@@1 | Keep | Recently used | 400",
              }));
}

}  // namespace
}  // namespace brindle::dev_stores::stores::bun
