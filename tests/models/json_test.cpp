#include "models/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/strict.hpp"

namespace brindle::models {
namespace {

template <class R>
std::string read_error(std::string_view text) {
    auto record = from_json<R>(text);
    return record ? "read" : record.error();
}

TEST(ModelReaders, NameTheRecordWhenGivenTheWrongJsonType) {
    EXPECT_EQ(read_error<ScanItem>("[]"), "invalid type: sequence, expected struct ScanItem");
    EXPECT_EQ(read_error<ScanSummary>("1"),
              "invalid type: integer `1`, expected struct ScanSummary");
    EXPECT_EQ(read_error<CategorySummary>("null"),
              "invalid type: null, expected struct CategorySummary");
    EXPECT_EQ(read_error<ScanConfig>(R"("x")"),
              R"(invalid type: string "x", expected struct ScanConfig)");
    EXPECT_EQ(read_error<StoreEntry>("true"),
              "invalid type: boolean `true`, expected struct StoreEntry");
    EXPECT_EQ(read_error<FolderListing>("[]"),
              "invalid type: sequence, expected struct FolderListing");
    EXPECT_EQ(read_error<SubfolderEntry>("2.5"),
              "invalid type: floating point `2.5`, expected struct SubfolderEntry");
    EXPECT_EQ(read_error<FolderFilesAggregate>("[1,2]"),
              "invalid type: sequence, expected struct FolderFilesAggregate");
    EXPECT_EQ(read_error<BrowserCleanerRequest>("null"),
              "invalid type: null, expected struct BrowserCleanerRequest");
    // A nested record is named as itself.
    EXPECT_EQ(read_error<FolderListing>(R"({"folders":[],"files":[]})"),
              "invalid type: sequence, expected struct FolderFilesAggregate");
}

TEST(ModelReaders, ReadEnumerationArgumentsFromParsedValues) {
    struct Case {
        std::string text;
        std::string result;
    };
    auto store_kind = [](std::string_view text) {
        auto kind = from_value<StoreKind>(json::parse(text).value());
        return kind ? std::string(name(*kind)) : kind.error();
    };
    EXPECT_EQ(store_kind(R"("docker")"), "docker");
    EXPECT_EQ(store_kind(R"("pnpm")"), "pnpm");
    EXPECT_TRUE(store_kind(R"("Pnpm")").starts_with("unknown variant `Pnpm`, expected one of"));
    EXPECT_EQ(store_kind("3"), "invalid type: integer `3`, expected enum StoreKind");

    auto category = from_value<Category>(json::Value("NodeModules"));
    ASSERT_TRUE(category.has_value());
    EXPECT_EQ(*category, Category::DevCache);
    EXPECT_EQ(to_json(*category), R"("DevCache")");
    EXPECT_FALSE(from_value<Category>(json::Value("devcache")).has_value());
    EXPECT_EQ(from_json<BrowserKind>(R"("arc")").value(), BrowserKind::Arc);
    EXPECT_EQ(from_json<Verdict>(R"("Review")").value(), Verdict::Review);
}

TEST(ModelWriters, NameEveryEnumerationValueAsItsJsonForm) {
    for (Category c : kAllCategories) EXPECT_EQ(to_json(c), "\"" + std::string(name(c)) + "\"");
    for (StoreKind k : kAllStoreKinds) EXPECT_EQ(from_json<StoreKind>(to_json(k)).value(), k);
    for (BrowserKind k : kAllBrowserKinds) EXPECT_EQ(from_json<BrowserKind>(to_json(k)).value(), k);
    EXPECT_EQ(name(Category::DevCache), "DevCache");
    EXPECT_EQ(name(StoreKind::Cocoapods), "cocoapods");
    EXPECT_EQ(name(Verdict::Remove), "Remove");
}

TEST(ModelWriters, WriteListsAsCompactArrays) {
    EXPECT_EQ(to_json_list<CategorySummary>({}), "[]");
    const std::vector<CategorySummary> rows = {{Category::Trash, 1, 2}, {Category::Backups, 3, 4}};
    EXPECT_EQ(to_json_list<CategorySummary>(rows),
              R"([{"category":"Trash","itemCount":1,"totalBytes":2},)"
              R"({"category":"Backups","itemCount":3,"totalBytes":4}])");
}

}  // namespace
}  // namespace brindle::models
