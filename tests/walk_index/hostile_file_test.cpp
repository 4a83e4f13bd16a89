#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "support/temp_home.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::walk_index {
namespace {

using namespace std::string_literals;

// What a damaged or hostile file does to the loader: it loads empty, at once, and never crashes.
TEST(WalkIndexHostileFile, DeepNestingTrailingNulAndAFifoLoadEmpty) {
    testing::TempDir dir;
    const auto file = dir / "walk-index.json";
    const std::string valid = R"({"version":1,"dirs":{"/a":{"mtime":1}}})";
    std::string deep_skipped = R"({"version":1,"dirs":{},"x":)";
    for (int i = 0; i < 1'000'000; ++i) deep_skipped += "[";
    std::string deep_record = R"({"version":1,"dirs":{"/a":{"mtime":1,"x":)";
    for (int i = 0; i < 1'000'000; ++i) deep_record += "{\"a\":";
    for (const std::string& text :
         {deep_skipped, deep_record, valid + "\0"s, valid + "\0{}"s, valid + " \0 "s}) {
        testing::write_text(file, text);
        EXPECT_TRUE(load_from(file).dirs(Walk::DevCache).empty()) << text.substr(0, 60);
    }
    testing::write_text(file, valid + " \n");
    EXPECT_EQ(load_from(file).dirs(Walk::DevCache).size(), 1u);

    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto loading = std::async(std::launch::async, [&] { return load_from(file); });
    ASSERT_EQ(loading.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the load waits on the FIFO";
    EXPECT_TRUE(loading.get().dirs(Walk::DevCache).empty());
}

}  // namespace
}  // namespace brindle::walk_index
