#include "paths/app_data_dir.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace brindle::paths {
namespace {

namespace fs = std::filesystem;

TEST(AppDataDir, PrefersCurrentNameThenLegacyNeverCreates) {
    testing::TempHome home;
    EXPECT_EQ(app_data_dir(), home / ".brindle");
    EXPECT_FALSE(fs::exists(home / ".brindle"));

    testing::make_dir(home / ".ambervale");
    EXPECT_EQ(app_data_dir(), home / ".ambervale");

    testing::make_dir(home / ".brindle");
    EXPECT_EQ(app_data_dir(), home / ".brindle");
}

TEST(AppDataDir, LegacyLinkCountsByItsTarget) {
    testing::TempHome home;
    fs::create_directory_symlink(home / "missing", home / ".ambervale");
    EXPECT_EQ(app_data_dir(), home / ".brindle");
}

}  // namespace
}  // namespace brindle::paths
