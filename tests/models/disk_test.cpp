#include "models/disk.hpp"

#include <gtest/gtest.h>

#include "models/json.hpp"

namespace brindle::models {
namespace {

TEST(DiskInfoJson, WritesPressureAsItsLowerCaseName) {
    EXPECT_EQ(to_json(DiskInfo{100, 10, 90, DiskPressure::Warn}),
              R"({"totalBytes":100,"availableBytes":10,"usedBytes":90,"pressure":"warn"})");
    EXPECT_EQ(to_json(DiskPressure::Ok), R"("ok")");
    EXPECT_EQ(to_json(DiskPressure::Critical), R"("critical")");
    EXPECT_EQ(name(DiskPressure::Critical), "critical");
}

}  // namespace
}  // namespace brindle::models
