#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.hpp"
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

TEST(ReadRegularFile, ReadsOnlyARegularFile) {
    testing::TempDir dir;
    testing::write_text(dir / "file", "content");
    std::filesystem::create_symlink(dir / "file", dir / "link");
    testing::make_dir(dir / "folder");
    // Nobody writes to the pipe: opening it to read would wait forever.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    EXPECT_EQ(read_regular_file(dir / "file"), "content");
    EXPECT_EQ(read_regular_file(dir / "link"), "content");
    EXPECT_EQ(read_regular_file(dir / "pipe").error(), "Not a regular file");
    EXPECT_EQ(read_regular_file(dir / "folder").error(), "Not a regular file");
    EXPECT_EQ(read_regular_file("/dev/null").error(), "Not a regular file");
    EXPECT_EQ(read_regular_file(dir / "missing").error(), "No such file or directory");
}

}  // namespace
}  // namespace brindle::platform
