#include "models/events.hpp"

#include <gtest/gtest.h>

#include "models/json.hpp"

namespace brindle::models {
namespace {

TEST(EventPayloadsJson, WriteLabelsAndEnumerationNamesWhereEachBelongs) {
    EXPECT_EQ(to_json(ScanProgress{"dev_cache", "/Users/u/p/node_modules", 25, 1024}),
              R"({"category":"dev_cache","currentPath":"/Users/u/p/node_modules",)"
              R"("itemsFound":25,"bytesFound":1024})");

    CategoryMerged cleared{Category::DevCache, {}, {}};
    EXPECT_EQ(to_json(cleared), R"({"category":"DevCache","items":[],)"
                                R"("summary":{"totalItems":0,"totalBytes":0,"categories":[]}})");
    ScanItem item;
    item.id = "x";
    cleared.items.push_back(item);
    EXPECT_TRUE(to_json(cleared).starts_with(R"({"category":"DevCache","items":[{"id":"x",)"));

    EXPECT_EQ(to_json(StoreInventoryUpdated{"/s", {}}),
              R"({"path":"/s","result":{"entries":[],"truncated":false,"hiddenRemove":0}})");
    EXPECT_EQ(to_json(FolderListingUpdated{"/f", {}}),
              R"({"path":"/f","listing":{"folders":[],"files":null}})");
}

}  // namespace
}  // namespace brindle::models
