#include "platform/trash_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

TEST(UserTrashDir, FollowsAnAbsoluteDataHomeOnly) {
    struct Case {
        std::optional<std::string> data_home;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "/h/u/.local/share/Trash"},
        {"", "/h/u/.local/share/Trash"},
        {"relative/data", "/h/u/.local/share/Trash"},
        {"/xdg/data", "/xdg/data/Trash"},
        {"/xdg/data/", "/xdg/data/Trash"},
    };
    for (const Case& c : cases) {
        testing::ScopedEnv env("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(user_trash_dir("/h/u").lexically_normal(), std::filesystem::path(c.expected))
            << c.data_home.value_or("(unset)");
    }
}

}  // namespace
}  // namespace brindle::platform
