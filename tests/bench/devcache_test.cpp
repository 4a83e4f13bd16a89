#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "json/strict.hpp"
#include "platform/file_stat.hpp"
#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

// Every entry of the tree (links not followed), the root included, with what a measuring could
// change: its kind, its length, its bytes for a file, and its modification time.
std::map<std::string, std::string> tree_as_it_is(const fs::path& root) {
    std::map<std::string, std::string> entries;
    const auto note = [&](const fs::path& path) {
        const auto st = platform::file_stat(path, /*follow_links=*/false);
        ASSERT_TRUE(st) << path;
        std::string& seen = entries[path.lexically_relative(root).string()];
        seen = std::to_string(static_cast<int>(st->type)) + " " + std::to_string(st->size) + " " +
               std::to_string(st->mtime_sec) + "." + std::to_string(st->mtime_nsec);
        if (st->type == platform::FileType::Regular && st->size < 100)
            seen += " " + testing::read_text(path);
    };
    note(root);
    for (const auto& entry : fs::recursive_directory_iterator(root)) note(entry.path());
    return entries;
}

TEST(BenchDevcache, TimesThreeScansAndLeavesTheTreeAsItWas) {
    testing::TempHome home;
    testing::TempDir tree;
    for (int i = 0; i < 12; ++i)
        testing::write_file(tree / ("p" + std::to_string(i)) / "node_modules/blob", 2 << 20);
    // A file of the user's under the name the touches would take first.
    testing::write_text(tree / "p0" / ".brindle-bench-touch", "mine");
    // Folders stamped long ago, so that a time the run moved and did not put back shows.
    testing::age_folders(tree.path(), 1000);
    const auto before = tree_as_it_is(tree.path());

    const testing::BenchRun run = testing::run_bench({"devcache", tree.path().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto out = json::parse(run.out);
    ASSERT_TRUE(out) << run.out;
    std::vector<std::string> keys;
    for (const auto& [key, value] : out->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"items", "entries", "full_seconds",
                                              "unchanged_seconds", "scoped_seconds"}));
    EXPECT_EQ((*out)["items"], 12);
    EXPECT_EQ((*out)["entries"], 1 + 12 * 3 + 1);
    EXPECT_EQ(tree_as_it_is(tree.path()), before);

    const testing::BenchRun bad = testing::run_bench({"devcache", (tree / "missing").string()});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("not a directory"), std::string::npos);
}

}  // namespace
}  // namespace brindle::bench
