#include "models/folders.hpp"

#include <gtest/gtest.h>

#include <string>

#include "models/json.hpp"

namespace brindle::models {
namespace {

TEST(FolderListingJson, WritesFilesAsNullWhenThereAreNone) {
    FolderListing only_folders{{{"a", "/x/a", 5}}, std::nullopt};
    EXPECT_EQ(to_json(only_folders),
              R"({"folders":[{"name":"a","path":"/x/a","sizeBytes":5}],"files":null})");
    FolderListing only_files{{}, FolderFilesAggregate{3, 9}};
    EXPECT_EQ(to_json(only_files), R"({"folders":[],"files":{"count":3,"sizeBytes":9}})");
    EXPECT_EQ(from_json<FolderListing>(to_json(only_folders)).value(), only_folders);
    EXPECT_EQ(from_json<FolderListing>(to_json(only_files)).value(), only_files);
}

TEST(FolderListingJson, ReadsByTheRules) {
    struct Case {
        std::string text;
        std::string error;  // empty: reads
    };
    const Case cases[] = {
        {R"({"folders":[]})", ""},
        {R"({"folders":[],"files":null,"cachedAt":1})", ""},
        {R"({"files":null})", "missing field `folders`"},
        {R"({"folders":[{"name":"a","path":"/a"}]})", "missing field `sizeBytes`"},
        {R"({"folders":[{"name":"a","path":"/a","sizeBytes":null}]})",
         "invalid type: null, expected an unsigned 64-bit integer"},
        {R"({"folders":[],"files":{"count":1}})", "missing field `sizeBytes`"},
        {R"({"folders":[],"files":{"count":-1,"sizeBytes":0}})",
         "invalid value: integer `-1`, expected an unsigned 64-bit integer"},
        {R"({"folders":[],"files":{"count":1,"count":1,"sizeBytes":0}})",
         "duplicate field `count`"},
        {R"({"folders":[{"name":"a","path":"/a","sizeBytes":1},)"
         R"({"name":"b","path":"/b","sizeBytes":2,"path":"/b"}]})",
         "duplicate field `path`"},
    };
    for (const auto& c : cases) {
        auto listing = from_json<FolderListing>(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(listing.has_value()) << c.text << ": " << listing.error();
        } else {
            ASSERT_FALSE(listing.has_value()) << c.text;
            EXPECT_EQ(listing.error(), c.error) << c.text;
        }
    }
    EXPECT_EQ(from_json<SubfolderEntry>(R"({"path":"/a","sizeBytes":2,"name":"a"})").value(),
              (SubfolderEntry{"a", "/a", 2}));
    EXPECT_EQ(from_json<FolderFilesAggregate>(R"({"sizeBytes":2,"count":1})").value(),
              (FolderFilesAggregate{1, 2}));
}

TEST(FolderFilesPageJson, WritesEntriesAndTotals) {
    FolderFilesPage page{{{"f", "/d/f", 1}}, 2, 3, true};
    EXPECT_EQ(to_json(page),
              R"({"entries":[{"name":"f","path":"/d/f","sizeBytes":1}],"totalCount":2,)"
              R"("totalBytes":3,"hasMore":true})");
}

}  // namespace
}  // namespace brindle::models
