/*
 * Checks that the Cargo store finds ~/.cargo/registry and lists the download cache as one entry
 * and each unpacked crate under src as its own entry. When neither is present it falls back to the
 * index. Each case builds its files in a fresh temporary home.
 */
#include "dev_stores/stores/cargo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::stores::cargo {
namespace {

namespace fs = std::filesystem;
using testing::make_dir;
using testing::set_age;
using testing::write_file;

const std::string kUnpacked = "Unpacked crate sources; cargo re-downloads if needed.";

TEST(CargoDetect, TheRegistry) {
    testing::TempHome home;
    EXPECT_TRUE(CargoStore().detect(home.path()).empty());
    make_dir(home / ".cargo/registry");
    EXPECT_EQ(CargoStore().detect(home.path()),
              (std::vector<StoreRoot>{{home / ".cargo/registry", "Cargo registry",
                                       "Rust crates cache; safe to trim (re-download).",
                                       models::StoreKind::Cargo}}));
}

TEST(CargoInventory, DownloadCacheAndUnpackedCratesOrTheFallback) {
    struct Case {
        std::string title;
        std::vector<std::pair<std::string, std::uint64_t>> files;  // under the registry
        std::vector<std::string> shown;
    };
    // In the first case the cache is aged 100 days and removed. The crates under src stay, with
    // the fixed kUnpacked reason and no deletable mark. The empty crate folder is dropped, and the
    // index is not listed.
    const std::vector<Case> cases = {
        {"cache and sources",
         {{"cache/index.crates.io-6f17d22bba15001f/rand-0.8.5.crate", 900},
          {"src/index.crates.io-6f17d22bba15001f/rand-0.8.5/Cargo.toml", 300},
          {"src/index.crates.io-6f17d22bba15001f/anyhow-1.0.80/Cargo.toml", 200},
          {"src/index.crates.io-6f17d22bba15001f/empty-0.1.0/", 0},
          {"index/index.crates.io-6f17d22bba15001f/config.json", 50}},
         {"Crate download cache | Remove | Unused for 100 days | 900 | deletable",
          "Crate rand-0.8.5 | Keep | " + kUnpacked + " | 300",
          "Crate anyhow-1.0.80 | Keep | " + kUnpacked + " | 200"}},
        {"only an index",
         {{"index/cfg.json", 40}},
         {"Crate index | Keep | " + kUnpacked + " | 40"}},
    };
    for (const Case& c : cases) {
        testing::TempHome home;
        const fs::path root = home / ".cargo/registry";
        for (const auto& [file, size] : c.files) {
            // A trailing slash marks a folder to create empty.
            if (file.ends_with("/"))
                make_dir(root / file);
            else
                write_file(root / file, size);
        }
        // Only the first case has a cache folder, and it is aged after all files are written.
        if (fs::exists(root / "cache")) set_age(root / "cache", 100);
        EXPECT_EQ(testing::entry_lines(testing::shown_entries(CargoStore(), home.path())), c.shown)
            << c.title;
    }
}

}  // namespace
}  // namespace brindle::dev_stores::stores::cargo
