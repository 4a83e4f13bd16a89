// `brindle-bench inventory` on the package caches and version managers other than pnpm: what it
// prints is what the store itself shows for that folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dev_stores/registry.hpp"
#include "models/json.hpp"
#include "support/run_bench.hpp"
#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

using models::StoreKind;
using testing::make_dir;
using testing::set_age;
using testing::write_file;

TEST(BenchInventoryPackageCaches, EachFamilyPrintsWhatItsStoreShows) {
    testing::TempHome home;
    const std::vector<std::pair<std::string, std::uint64_t>> files = {
        {".npm/_npx/1a2b/package.json", 300},
        {".yarn/berry/cache/lodash-npm-4.17.21-abc123.zip", 900},
        {".yarn/berry/cache/foo.zip.zip", 800},
        {"Library/Caches/Yarn/v6/npm-lodash-4.17.21-abc-integrity/package.json", 70},
        {".bun/install/cache/react@18.2.0@@@1/package.json", 400},
        {".bun/install/cache/abc123.npm", 50},
        {".cache/pip/wheels/w0/pkg.whl", 10},
        {".cargo/registry/cache/index.crates.io-6f17/rand-0.8.5.crate", 900},
        {".cargo/registry/src/index.crates.io-6f17/rand-0.8.5/Cargo.toml", 300},
        {".gradle/caches/modules-2/files.bin", 100},
        {".m2/repository/org/a.jar", 300},
        {".cocoapods/repos/trunk/Specs/a.json", 60},
        {"Library/Caches/CocoaPods/Pods/Release/x", 100},
        {".nvm/versions/node/v18.19.0/bin/node", 300},
        {".nvm/versions/node/v20.11.1/bin/node", 200},
        {".pyenv/versions/3.12.2/bin/python", 20},
        {".rbenv/versions/3.3.0/bin/ruby", 30},
    };
    for (const auto& [file, size] : files) write_file(home / file, size);
    for (const char* empty : {".npm/_cacache", ".cache/pip/http", ".m2/repository/net"})
        make_dir(home / empty);
    // Times last, once every child is written.
    set_age(home / ".npm/_npx/1a2b", 120);
    set_age(home / ".nvm/versions/node/v18.19.0", 365);
    set_age(home / ".nvm/versions/node/v20.11.1", 7);

    struct Case {
        StoreKind kind;
        std::string folder;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {StoreKind::Npm, ".npm", {"npx leftover (1a2b)", "Package download cache"}},
        {StoreKind::Yarn, ".yarn/berry/cache", {"Cached lodash-npm", "Cached foo"}},
        {StoreKind::Yarn, "Library/Caches/Yarn", {"Cached npm-lodash"}},
        {StoreKind::Bun, ".bun/install/cache", {"react@18.2.0@@@1", "abc123.npm"}},
        {StoreKind::Pip, ".cache/pip", {"wheel w0", "pip HTTP cache"}},
        {StoreKind::Cargo, ".cargo/registry", {"Crate download cache", "Crate rand-0.8.5"}},
        {StoreKind::Gradle, ".gradle/caches", {"modules-2"}},
        {StoreKind::Maven, ".m2/repository", {"org"}},
        {StoreKind::Cocoapods, ".cocoapods/repos", {"trunk"}},
        {StoreKind::Cocoapods, "Library/Caches/CocoaPods", {"Pods"}},
        {StoreKind::Nvm, ".nvm/versions/node", {"Older Node v18.19.0", "Active Node v20.11.1"}},
        {StoreKind::Pyenv, ".pyenv/versions", {"Active Python 3.12.2"}},
        {StoreKind::Rbenv, ".rbenv/versions", {"Active Ruby 3.3.0"}},
    };
    const std::vector<platform::EnvOverride> env = {{"HOME", home.path().string()}};
    for (const Case& c : cases) {
        const auto store = dev_stores::store_for(c.kind);
        ASSERT_NE(store, nullptr);
        std::vector<models::StoreEntry> direct;
        for (const dev_stores::StoreRoot& root : store->detect(home.path()))
            if (root.path == home / c.folder) direct = testing::shown_entries(*store, root);
        EXPECT_EQ(testing::entry_names(direct), c.names) << c.folder;

        const testing::BenchRun run =
            testing::run_bench({"inventory", (home / c.folder).string()}, env);
        ASSERT_EQ(run.exit_code, 0) << c.folder << ": " << run.err;
        models::StoreEntriesResult shown;
        shown.entries = std::move(direct);
        EXPECT_EQ(run.out, models::to_json(shown) + "\n") << c.folder;
    }
}

}  // namespace
}  // namespace brindle::bench
