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
    // One spelling whatever the variable's: the items and requests built on it compare as texts.
    for (const char* spelling : {"/some//where", "/some/where/", "//some/./where//"}) {
        testing::ScopedEnv home("HOME", spelling);
        EXPECT_EQ(home_dir(), std::filesystem::path("/some/where")) << spelling;
    }
    {
        testing::ScopedEnv home("HOME", "/some/../where");
        EXPECT_EQ(home_dir(), std::filesystem::path("/some/../where")) << "never resolved";
    }
    // Not absolute: no home at all, not the password database's.
    for (const char* relative : {"some/where", ".", "~"}) {
        testing::ScopedEnv home("HOME", relative);
        EXPECT_EQ(home_dir(), std::nullopt) << relative;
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
