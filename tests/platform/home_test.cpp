#include "platform/home.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

TEST(HomeDir, FollowsHomeVariableThenPasswordDatabase) {
    {
        testing::ScopedEnv home("HOME", "/some/where");
        EXPECT_EQ(home_dir(), std::filesystem::path("/some/where"));
    }
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        testing::ScopedEnv home("HOME", value);
        auto found = home_dir();
        ASSERT_TRUE(found.has_value());
        EXPECT_FALSE(found->empty());
    }
}

}  // namespace
}  // namespace brindle::platform
