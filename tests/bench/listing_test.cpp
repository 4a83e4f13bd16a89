#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_bench.hpp"
#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

TEST(BenchListing, PrintsTheCachedListingAndAFilePage) {
    testing::TempHome home;
    const fs::path dir = home / "top";
    testing::write_file(dir / "sub" / "x", 6);
    testing::write_file(dir / "a", 2);
    testing::write_file(dir / "b", 3);
    const std::string sub = (dir / "sub").string();

    testing::BenchRun listing = testing::run_bench({"listing", dir.string()});
    EXPECT_EQ(listing.exit_code, 0) << listing.err;
    EXPECT_EQ(listing.out, R"({"folders":[{"name":"sub","path":")" + sub +
                               R"(","sizeBytes":6}],"files":{"count":2,"sizeBytes":5}})"
                               "\n");
    EXPECT_TRUE(fs::exists(home / ".brindle" / "dev-stores" / "folders.json"));

    testing::BenchRun page = testing::run_bench({"files", dir.string(), "1", "0"});
    EXPECT_EQ(page.exit_code, 0) << page.err;
    EXPECT_EQ(page.out, R"({"entries":[{"name":"a","path":")" + (dir / "a").string() +
                            R"(","sizeBytes":2}],"totalCount":2,"totalBytes":5,"hasMore":false})"
                            "\n");
}

TEST(BenchListing, ErrorsGoToStandardErrorWithStatusOne) {
    testing::TempHome home;
    testing::write_text(home / ".brindle" / "dev-stores", "a file where the folder goes");
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    const Case cases[] = {
        {{"listing", home.path().string()}, "create store cache dir: Not a directory"},
        {{"listing"}, "usage: brindle-bench listing PATH"},
        {{"files", "/", "0"}, "usage: brindle-bench files PATH OFFSET LIMIT"},
        {{"files", "/", "-1", "0"}, "OFFSET must be an unsigned 64-bit integer, not \"-1\""},
        {{"files", "/", "0", "2x"}, "LIMIT must be an unsigned 64-bit integer, not \"2x\""},
    };
    for (const Case& c : cases) {
        testing::BenchRun run = testing::run_bench(c.words);
        EXPECT_EQ(run.exit_code, 1) << c.error;
        EXPECT_EQ(run.out, "") << c.error;
        EXPECT_NE(run.err.find(c.error + "\n"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace brindle::bench
