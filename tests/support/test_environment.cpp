// What every test of the core's test program starts from: a desktop may set the XDG folders
// (XDG_DATA_HOME is commonly set), and the Trash, the web view's storage and the rest would then
// lie outside the test's home.
#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace {

class NoXdgBaseDirs final : public ::testing::Environment {
  public:
    void SetUp() override { brindle::testing::clear_xdg_base_dirs(); }
};

[[maybe_unused]] ::testing::Environment* const kNoXdgBaseDirs =
    ::testing::AddGlobalTestEnvironment(new NoXdgBaseDirs);

}  // namespace
