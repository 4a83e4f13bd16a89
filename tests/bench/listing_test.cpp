#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

struct BenchRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// Runs `brindle-bench` with the words given (none holds a quote) in the current HOME.
BenchRun run_bench(const std::vector<std::string>& words) {
    testing::TempDir io;
    std::string command = quoted(BRINDLE_BENCH_PATH);
    for (const auto& word : words) command += " " + quoted(word);
    command += " >" + quoted((io / "out").string()) + " 2>" + quoted((io / "err").string());
    int raw = std::system(command.c_str());
    BenchRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = testing::read_text(io / "out");
    run.err = testing::read_text(io / "err");
    return run;
}

TEST(BenchListing, PrintsTheCachedListingAndAFilePage) {
    testing::TempHome home;
    const fs::path dir = home / "top";
    testing::write_file(dir / "sub" / "x", 6);
    testing::write_file(dir / "a", 2);
    testing::write_file(dir / "b", 3);
    const std::string sub = (dir / "sub").string();

    BenchRun listing = run_bench({"listing", dir.string()});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out, R"({"folders":[{"name":"sub","path":")" + sub +
                               R"(","sizeBytes":6}],"files":{"count":2,"sizeBytes":5}})"
                               "\n");
    EXPECT_TRUE(fs::exists(home / ".brindle" / "dev-stores" / "folders.json"));

    BenchRun page = run_bench({"files", dir.string(), "1", "0"});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.out, R"({"entries":[{"name":"a","path":")" + (dir / "a").string() +
                            R"(","sizeBytes":2}],"totalCount":2,"totalBytes":5,"hasMore":false})"
                            "\n");
}

TEST(BenchListing, ErrorsGoToStandardErrorWithStatusOne) {
    testing::TempHome home;
    testing::make_dir(home / ".brindle" / "dev-stores" / "folders.json");
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    const Case cases[] = {
        {{"listing", home.path().string()}, "read store cache: Is a directory"},
        {{"listing"}, "usage: brindle-bench listing PATH"},
        {{"files", "/", "0"}, "usage: brindle-bench files PATH OFFSET LIMIT"},
        {{"files", "/", "-1", "0"}, "OFFSET must be an unsigned 64-bit integer, not \"-1\""},
        {{"files", "/", "0", "2x"}, "LIMIT must be an unsigned 64-bit integer, not \"2x\""},
    };
    for (const Case& c : cases) {
        BenchRun run = run_bench(c.words);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_EQ(run.out, "") << c.error;
        EXPECT_NE(run.err.find(c.error + "\n"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace brindle::bench
