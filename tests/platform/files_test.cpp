#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/files.hpp"
#include "support/child.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

TEST(ReadFile, GivesTheWholeContentOrTheSystemsText) {
    testing::TempDir dir;
    std::string big(200000, 'x');
    big[123456] = '\0';
    testing::write_text(dir / "big", big);
    testing::make_dir(dir / "folder");

    auto content = read_file(dir / "big");
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(*content, big);
    EXPECT_EQ(read_file(dir / "missing").error(), "No such file or directory");
    EXPECT_EQ(read_file(dir / "folder").error(), "Is a directory");
}

TEST(ReadFile, NeverWaitsOnAPipeOrReadsADevice) {
    testing::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(read_file(dir / "pipe").error(), "Not a regular file");
    EXPECT_EQ(read_file("/dev/zero").error(), "Not a regular file");
}

TEST(AppendFile, AddsToTheEndAndCreatesTheFile) {
    testing::TempDir dir;
    ASSERT_TRUE(append_file(dir / "log", "one\n"));
    ASSERT_TRUE(append_file(dir / "log", "two\n"));
    EXPECT_EQ(testing::read_text(dir / "log"), "one\ntwo\n");
    testing::make_dir(dir / "folder");
    auto failed = append_file(dir / "folder", "x");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().step, WriteFailure::Step::Open);
    EXPECT_EQ(failed.error().cause, "Is a directory");
}

TEST(AppendFile, AFailedWriteLeavesNoPartOfTheBytes) {
    testing::TempDir dir;
    testing::write_text(dir / "log", "kept\n");
    const int status = testing::run_with_file_size_limit(8, [&] {
        auto appended = append_file(dir / "log", "a line longer than the room left\n");
        if (appended || appended.error().step != WriteFailure::Step::Write ||
            appended.error().cause != "File too large")
            return 1;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::read_text(dir / "log"), "kept\n");
}

}  // namespace
}  // namespace brindle::platform
