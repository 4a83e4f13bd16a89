#include "cleaner/delete_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/strict.hpp"
#include "support/temp_home.hpp"

namespace brindle::cleaner {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(DeleteLog, MadeOnFirstUseOneLinePerCallKeysInOrder) {
    testing::TempHome home;
    const fs::path log = home / ".kelvane" / "delete_log.jsonl";
    EXPECT_FALSE(fs::exists(home / ".kelvane"));
    const std::vector<std::string> paths{"/a", "/b\"c"};
    ASSERT_TRUE(append_delete_log(DeleteMode::Trash, paths, 12));
    ASSERT_TRUE(append_delete_log(DeleteMode::Maintenance, {}, 0));
    const std::string text = testing::read_text(log);
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(text.ends_with("\n"));
    EXPECT_TRUE(lines[0].starts_with(
        R"({"bytes_freed":12,"mode":"trash","paths":["/a","/b\"c"],"timestamp":)"))
        << lines[0];
    EXPECT_TRUE(
        lines[1].starts_with(R"({"bytes_freed":0,"mode":"maintenance","paths":[],"timestamp":)"))
        << lines[1];
    EXPECT_EQ(delete_mode_text(DeleteMode::TrashDryRun), "trash_dry_run");
    EXPECT_EQ(delete_mode_text(DeleteMode::Permanent), "permanent");
    EXPECT_EQ(delete_mode_text(DeleteMode::PermanentDryRun), "permanent_dry_run");
    EXPECT_EQ(delete_mode_text(DeleteMode::EmptyTrash), "empty_trash");
}

// A crash that cut the last line short leaves it as it is; the next entry starts a line of its
// own, so it can be read.
TEST(DeleteLog, AnEntryAfterATornLineIsALineOfItsOwn) {
    testing::TempHome home;
    const fs::path log = home / ".kelvane" / "delete_log.jsonl";
    const std::string torn = R"({"bytes_freed":1,"mode":"tr)";
    testing::write_text(log, torn);
    ASSERT_TRUE(append_delete_log(DeleteMode::Permanent, {}, 5));
    ASSERT_TRUE(append_delete_log(DeleteMode::Trash, {}, 6));
    const auto lines = lines_of(testing::read_text(log));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], torn);
    EXPECT_TRUE(lines[1].starts_with(R"({"bytes_freed":5,"mode":"permanent",)")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with(R"({"bytes_freed":6,"mode":"trash",)")) << lines[2];
}

TEST(DeleteLog, ErrorsNameTheStep) {
    testing::TempHome home;
    testing::write_text(home / ".kelvane", "");
    auto dir = append_delete_log(DeleteMode::Trash, {}, 0);
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error(), "create log dir: Not a directory");
    fs::remove(home / ".kelvane");
    testing::make_dir(home / ".kelvane" / "delete_log.jsonl");
    auto open = append_delete_log(DeleteMode::Trash, {}, 0);
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error(), "open delete log: Is a directory");
}

TEST(DeleteLog, NeverFollowsALinkNorWaitsOnAPipe) {
    testing::TempHome home;
    testing::TempDir outside;
    const fs::path log = home / ".kelvane" / "delete_log.jsonl";
    testing::write_text(outside / "victim", "mine");
    testing::make_dir(home / ".kelvane");
    fs::create_symlink(outside / "victim", log);
    auto link = append_delete_log(DeleteMode::Trash, {}, 0);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), "open delete log: Too many levels of symbolic links");
    EXPECT_EQ(testing::read_text(outside / "victim"), "mine");

    // Nor a link in the log's folder's place.
    fs::remove_all(home / ".kelvane");
    fs::create_directory_symlink(outside.path(), home / ".kelvane");
    auto folder_link = append_delete_log(DeleteMode::Trash, {}, 0);
    ASSERT_FALSE(folder_link);
    EXPECT_EQ(folder_link.error(), "create log dir: Too many levels of symbolic links");
    EXPECT_FALSE(fs::exists(outside / "delete_log.jsonl"));
    fs::remove(home / ".kelvane");
    testing::make_dir(home / ".kelvane");

    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    // With no reader, and with one: neither may block, and nothing is written into the pipe.
    auto no_reader = append_delete_log(DeleteMode::Trash, {}, 0);
    ASSERT_FALSE(no_reader);
    EXPECT_EQ(no_reader.error(), "open delete log: Not a regular file");
    const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto with_reader = append_delete_log(DeleteMode::Trash, {}, 0);
    char byte = 0;
    const ssize_t got = ::read(reader, &byte, 1);
    ::close(reader);
    ASSERT_FALSE(with_reader);
    EXPECT_EQ(with_reader.error(), "open delete log: Not a regular file");
    EXPECT_LE(got, 0);

    testing::ScopedEnv relative("HOME", "home");
    auto no_home = append_delete_log(DeleteMode::Trash, {}, 0);
    ASSERT_FALSE(no_home);
    EXPECT_EQ(no_home.error(), "No home directory.");
}

TEST(DeleteLog, ConcurrentAppendsNeverInterleave) {
    testing::TempHome home;
    constexpr int kThreads = 16;
    constexpr int kAppends = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::vector<std::string> paths(20, "/path/of/thread/" + std::to_string(t));
            for (int i = 0; i < kAppends; ++i)
                (void)append_delete_log(DeleteMode::Permanent, paths, static_cast<unsigned>(i));
        });
    }
    for (auto& thread : threads) thread.join();
    const auto lines = lines_of(testing::read_text(home / ".kelvane" / "delete_log.jsonl"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kAppends));
    for (const std::string& line : lines) {
        auto entry = json::read_text<DeleteLogEntry>(line);
        ASSERT_TRUE(entry) << line;
        EXPECT_EQ(entry->paths.size(), 20u);
    }
}

}  // namespace
}  // namespace brindle::cleaner
