#include "models/deletion.hpp"

#include <gtest/gtest.h>

#include "models/json.hpp"

namespace brindle::models {
namespace {

TEST(DeletionJson, WritesFailuresAsPathErrorPairs) {
    DeleteResult result{
        {"/a"}, {{"/b", "Permission denied"}, {"/c\xFF", "No such file or directory"}}, 42};
    EXPECT_EQ(
        to_json(result),
        "{\"succeeded\":[\"/a\"],\"failed\":[[\"/b\",\"Permission denied\"],[\"/c\xEF\xBF\xBD\","
        "\"No such file or directory\"]],\"bytesFreed\":42}");
    EXPECT_EQ(to_json(DeleteResult{}), R"({"succeeded":[],"failed":[],"bytesFreed":0})");

    DeleteProgress last{"", 3, 3, 100, 100};
    EXPECT_EQ(to_json(last),
              R"({"currentPath":"","completed":3,"total":3,"bytesDeleted":100,"totalBytes":100})");
}

}  // namespace
}  // namespace brindle::models
