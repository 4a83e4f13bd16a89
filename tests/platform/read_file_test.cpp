#include <gtest/gtest.h>

#include <string>

#include "platform/read_file.hpp"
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

}  // namespace
}  // namespace brindle::platform
