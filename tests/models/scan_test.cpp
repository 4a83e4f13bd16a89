#include "models/scan.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/strict.hpp"
#include "models/json.hpp"

namespace brindle::models {
namespace {

constexpr std::string_view kRequiredOnly =
    R"({"id":"i","category":"Trash","name":"n","path":"/p","sizeBytes":1,"verdict":"Keep",)"
    R"("description":"d","isDeletable":true})";

// The required keys of an item, with `extra` spliced in before the closing brace.
std::string item_with(std::string_view extra) {
    std::string text(kRequiredOnly);
    text.pop_back();
    return text + "," + std::string(extra) + "}";
}

TEST(ScanItemJson, WritesAllFifteenKeysInOrderWithAbsentOptionalsAsNull) {
    ScanItem item;
    item.id = "trash-folder";
    item.category = Category::Trash;
    item.name = "Trash";
    item.path = "/Users/u/.Trash";
    item.size_bytes = 18446744073709551615u;
    item.verdict = Verdict::Remove;
    item.description = "Files in the Trash";
    item.is_deletable = true;
    EXPECT_EQ(to_json(item),
              R"({"id":"trash-folder","category":"Trash","name":"Trash","path":"/Users/u/.Trash",)"
              R"("sizeBytes":18446744073709551615,"lastModified":null,"lastAccessed":null,)"
              R"("verdict":"Remove","description":"Files in the Trash","relatedApp":null,)"
              R"("isDeletable":true,"storeKind":null,"hasChildren":false,"cacheKind":null,)"
              R"("browserKind":null})");

    item.last_modified = -9223372036854775807 - 1;
    item.last_accessed = 1700000000;
    item.related_app = "Caf\xC3\xA9";
    item.store_kind = StoreKind::Docker;
    item.has_children = true;
    item.cache_kind = "logs";
    item.browser_kind = BrowserKind::Safari;
    const std::string text = to_json(item);
    EXPECT_NE(text.find(R"("lastModified":-9223372036854775808,"lastAccessed":1700000000,)"),
              std::string::npos);
    EXPECT_NE(text.find("\"relatedApp\":\"Caf\xC3\xA9\""), std::string::npos);
    EXPECT_NE(text.find(R"("storeKind":"docker","hasChildren":true,"cacheKind":"logs",)"
                        R"("browserKind":"safari"})"),
              std::string::npos);
    auto back = from_json<ScanItem>(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, item);
}

TEST(ScanItemJson, ReadsByTheRules) {
    struct Case {
        std::string text;
        std::string error;  // empty: reads
    };
    const Case cases[] = {
        {std::string(kRequiredOnly), ""},
        {item_with(R"("hasChildren":false,"relatedApp":null,"storeKind":null)"), ""},
        {item_with(R"("hasChildren":null)"), "invalid type: null, expected a boolean"},
        {item_with(R"("hasChildren":1)"), "invalid type: integer `1`, expected a boolean"},
        {item_with(R"("id":"again")"), "duplicate field `id`"},
        {item_with(R"("unknownKey":{"deep":[1,2.5,null]})"), ""},
        // A repeat is an error whether the record declares the key or not; inside a skipped
        // value nothing is looked at.
        {item_with(R"("unknownKey":{"z":0,"z":{"y":1,"y":2}},"unknownKey":[])"),
         "duplicate field `unknownKey`"},
        {item_with(R"("unknownKey":{"z":0,"z":{"y":1,"y":2}})"), ""},
        {item_with(R"("lastModified":1.5)"),
         "invalid type: floating point `1.5`, expected a signed 64-bit integer"},
        {item_with(R"("lastModified":9223372036854775808)"),
         "invalid value: integer `9223372036854775808`, expected a signed 64-bit integer"},
        {item_with(R"("storeKind":"Pnpm")"),
         "unknown variant `Pnpm`, expected one of `pnpm`, `npm`, `yarn`, `bun`, `pip`, `cargo`, "
         "`gradle`, `maven`, `cocoapods`, `nvm`, `pyenv`, `rbenv`, `homebrew`, `go`, `composer`, "
         "`docker`"},
        {item_with(R"("browserKind":"SAFARI")"),
         "unknown variant `SAFARI`, expected one of `chrome`, `edge`, `brave`, `arc`, `vivaldi`, "
         "`chromium`, `opera`, `firefox`, `safari`"},
        {R"({"id":"i","category":"Trash","name":"n","path":"/p","SizeBytes":1,"verdict":"Keep",)"
         R"("description":"d","isDeletable":true})",
         "missing field `sizeBytes`"},
        {R"({"id":"i","category":"Trash","name":"n","path":"/p","sizeBytes":-1,"verdict":"Keep",)"
         R"("description":"d","isDeletable":true})",
         "invalid value: integer `-1`, expected an unsigned 64-bit integer"},
        {R"({"id":"i","category":"Trash","name":"n","path":"/p","sizeBytes":1,"verdict":"keep",)"
         R"("description":"d","isDeletable":true})",
         "unknown variant `keep`, expected one of `Remove`, `Review`, `Keep`"},
        {R"({"id":"i","category":"Trash","name":"n","path":"/p","sizeBytes":1,"verdict":"Keep",)"
         R"("description":"d","isDeletable":null})",
         "invalid type: null, expected a boolean"},
        {R"({"id":null,"category":"Trash","name":"n","path":"/p","sizeBytes":1,)"
         R"("verdict":"Keep","description":"d","isDeletable":true})",
         "invalid type: null, expected a string"},
        {R"({"category":"Trash","name":"n","path":"/p","sizeBytes":1,"verdict":"Keep",)"
         R"("description":"d","isDeletable":true})",
         "missing field `id`"},
    };
    for (const auto& c : cases) {
        auto item = from_json<ScanItem>(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(item.has_value()) << c.text << ": " << item.error();
        } else {
            ASSERT_FALSE(item.has_value()) << c.text;
            EXPECT_EQ(item.error(), c.error) << c.text;
        }
    }
}

TEST(ScanItemJson, RequiredKeysAloneReadAsNoneAndWriteBackInFull) {
    auto item = from_json<ScanItem>(kRequiredOnly);
    ASSERT_TRUE(item.has_value()) << item.error();
    EXPECT_FALSE(item->has_children);
    EXPECT_EQ(to_json(*item),
              R"({"id":"i","category":"Trash","name":"n","path":"/p","sizeBytes":1,)"
              R"("lastModified":null,"lastAccessed":null,"verdict":"Keep","description":"d",)"
              R"("relatedApp":null,"isDeletable":true,"storeKind":null,"hasChildren":false,)"
              R"("cacheKind":null,"browserKind":null})");
}

TEST(ScanItemJson, ReadsNodeModulesAsDevCacheAndWritesDevCache) {
    std::string text(kRequiredOnly);
    text.replace(text.find("Trash"), 5, "NodeModules");
    auto item = from_json<ScanItem>(text);
    ASSERT_TRUE(item.has_value()) << item.error();
    EXPECT_EQ(item->category, Category::DevCache);
    EXPECT_NE(to_json(*item).find(R"("category":"DevCache")"), std::string::npos);

    text.replace(text.find("NodeModules"), 11, "nodeModules");
    auto rejected = from_json<ScanItem>(text);
    ASSERT_FALSE(rejected.has_value());
    EXPECT_EQ(rejected.error(),
              "unknown variant `nodeModules`, expected one of `Dotfiles`, `DevCache`, "
              "`NodeModules`, `DormantApps`, `AppSupport`, `DeveloperTools`, `SystemCache`, "
              "`Browser`, `Backups`, `LargeFiles`, `DevStores`, `Downloads`, `Trash`");
}

TEST(ScanItemJson, WritesInvalidUtf8TextsLossily) {
    ScanItem item;
    item.name = "a\xFF\xFE";
    item.path =
        "/x/\xE2\x82"
        "A";
    const std::string text = to_json(item);
    EXPECT_NE(text.find("\"name\":\"a\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos);
    EXPECT_NE(text.find("\"path\":\"/x/\xEF\xBF\xBD"
                        "A\""),
              std::string::npos);
    EXPECT_TRUE(from_json<ScanItem>(text).has_value());
}

TEST(ScanSummaryJson, WritesAndReadsRowsInTheirOrder) {
    EXPECT_EQ(to_json(ScanSummary{}), R"({"totalItems":0,"totalBytes":0,"categories":[]})");
    ScanSummary summary{3, 30, {{Category::Dotfiles, 2, 20}, {Category::DevCache, 1, 10}}};
    const std::string text =
        R"({"totalItems":3,"totalBytes":30,"categories":[{"category":"Dotfiles","itemCount":2,)"
        R"("totalBytes":20},{"category":"DevCache","itemCount":1,"totalBytes":10}]})";
    EXPECT_EQ(to_json(summary), text);
    EXPECT_EQ(from_json<ScanSummary>(text).value(), summary);
    EXPECT_EQ(to_json(CategorySummary{Category::LargeFiles, 1, 2}),
              R"({"category":"LargeFiles","itemCount":1,"totalBytes":2})");

    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {R"({"totalItems":0,"totalBytes":0})", "missing field `categories`"},
        {R"({"totalItems":0,"totalBytes":0,"categories":null})",
         "invalid type: null, expected a sequence"},
        {R"({"totalItems":0,"totalBytes":0,"categories":[{"category":"Trash","itemCount":1}]})",
         "missing field `totalBytes`"},
        {R"({"totalItems":1e2,"totalBytes":0,"categories":[]})",
         "invalid type: floating point `100.0`, expected an unsigned 64-bit integer"},
    };
    for (const auto& c : cases) {
        auto read = from_json<ScanSummary>(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

ScanConfig sample_config() {
    ScanConfig config;
    config.enabled_categories = {Category::Trash, Category::DevCache, Category::Trash};
    config.search_paths = {"~", "/srv/code"};
    config.app_unused_threshold_days = 180;
    config.large_file_threshold_bytes = 524288000;
    return config;
}

TEST(ScanConfigJson, KeepsEnabledCategoriesAsGivenInBothLayouts) {
    const ScanConfig config = sample_config();
    EXPECT_EQ(
        to_json(config),
        R"({"enabledCategories":["Trash","DevCache","Trash"],"searchPaths":["~","/srv/code"],)"
        R"("appUnusedThresholdDays":180,"largeFileThresholdBytes":524288000,)"
        R"("excludePaths":[]})");
    const std::string pretty = to_json_pretty(config);
    EXPECT_EQ(pretty,
              "{\n  \"enabledCategories\": [\n    \"Trash\",\n    \"DevCache\",\n    \"Trash\"\n"
              "  ],\n  \"searchPaths\": [\n    \"~\",\n    \"/srv/code\"\n  ],\n"
              "  \"appUnusedThresholdDays\": 180,\n  \"largeFileThresholdBytes\": 524288000,\n"
              "  \"excludePaths\": []\n}");
    EXPECT_EQ(from_json<ScanConfig>(pretty).value(), config);

    auto with_alias = from_json<ScanConfig>(
        R"({"enabledCategories":["NodeModules","DevCache","NodeModules"],"searchPaths":[],)"
        R"("appUnusedThresholdDays":0,"largeFileThresholdBytes":0,"excludePaths":[]})");
    ASSERT_TRUE(with_alias.has_value()) << with_alias.error();
    EXPECT_EQ(with_alias->enabled_categories,
              (std::vector<Category>{Category::DevCache, Category::DevCache, Category::DevCache}));
}

TEST(ScanConfigJson, RejectsTheWholeConfigurationOnAnyBadKey) {
    auto config_with = [](std::string_view key, std::string_view value) {
        json::Value object = to_value(sample_config());
        if (value.empty()) {
            object.erase(std::string(key));
        } else {
            object[std::string(key)] = json::parse(value).value();
        }
        return from_value<ScanConfig>(object);
    };
    struct Case {
        std::string key;
        std::string value;  // empty: key removed
        std::string error;  // empty: reads
    };
    const Case cases[] = {
        {"appUnusedThresholdDays", "0", ""},
        {"appUnusedThresholdDays", "4294967295", ""},
        {"appUnusedThresholdDays", "4294967296",
         "invalid value: integer `4294967296`, expected an unsigned 32-bit integer"},
        {"appUnusedThresholdDays", "-1",
         "invalid value: integer `-1`, expected an unsigned 32-bit integer"},
        {"appUnusedThresholdDays", "1.0",
         "invalid type: floating point `1.0`, expected an unsigned 32-bit integer"},
        {"excludePaths", "", "missing field `excludePaths`"},
        {"excludePaths", "[]", ""},
        {"excludePaths", R"(["/a",1])", "invalid type: integer `1`, expected a string"},
        {"enabledCategories", R"(["Trash","Photos"])",
         "unknown variant `Photos`, expected one of `Dotfiles`, `DevCache`, `NodeModules`, "
         "`DormantApps`, `AppSupport`, `DeveloperTools`, `SystemCache`, `Browser`, `Backups`, "
         "`LargeFiles`, `DevStores`, `Downloads`, `Trash`"},
        {"searchPaths", "null", "invalid type: null, expected a sequence"},
        {"largeFileThresholdBytes", "18446744073709551615", ""},
    };
    for (const auto& c : cases) {
        auto config = config_with(c.key, c.value);
        if (c.error.empty()) {
            EXPECT_TRUE(config.has_value()) << c.key << "=" << c.value << ": " << config.error();
        } else {
            ASSERT_FALSE(config.has_value()) << c.key << "=" << c.value;
            EXPECT_EQ(config.error(), c.error) << c.key << "=" << c.value;
        }
    }
}

}  // namespace
}  // namespace brindle::models
