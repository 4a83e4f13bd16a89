#include "models/stores.hpp"

#include <gtest/gtest.h>

#include <string>

#include "models/json.hpp"

namespace brindle::models {
namespace {

TEST(StoreEntryJson, WritesEveryKeyAndReadsBack) {
    StoreEntry entry{"abc",        "lodash@4",      "/s/lodash",           10,
                     std::nullopt, Verdict::Remove, "Unused for 200 days", true,
                     false};
    const std::string text = to_json(entry);
    EXPECT_EQ(text, R"({"id":"abc","name":"lodash@4","path":"/s/lodash","sizeBytes":10,)"
                    R"("lastModified":null,"verdict":"Remove","reason":"Unused for 200 days",)"
                    R"("isDeletable":true,"hasChildren":false})");
    EXPECT_EQ(from_json<StoreEntry>(text).value(), entry);
}

TEST(StoreEntryJson, ReadsCachedEntriesByTheRules) {
    constexpr std::string_view kBase =
        R"("id":"a","name":"n","path":"/p","sizeBytes":1,"verdict":"Keep")";
    struct Case {
        std::string members;
        std::string error;  // empty: reads
    };
    const Case cases[] = {
        {R"("reason":"r","isDeletable":false)", ""},  // written before folders could be opened
        {R"("reason":"r","isDeletable":false,"hasChildren":true,"lastModified":5,"x":[{}])", ""},
        {R"("reason":"r","isDeletable":false,"hasChildren":null)",
         "invalid type: null, expected a boolean"},
        {R"("isDeletable":false)", "missing field `reason`"},
        {R"("reason":"r")", "missing field `isDeletable`"},
        {R"("reason":"r","isDeletable":false,"lastModified":-1.5)",
         "invalid type: floating point `-1.5`, expected a signed 64-bit integer"},
    };
    for (const auto& c : cases) {
        const std::string text = "{" + std::string(kBase) + "," + c.members + "}";
        auto entry = from_json<StoreEntry>(text);
        if (c.error.empty()) {
            EXPECT_TRUE(entry.has_value()) << text << ": " << entry.error();
        } else {
            ASSERT_FALSE(entry.has_value()) << text;
            EXPECT_EQ(entry.error(), c.error) << text;
        }
    }
    auto old =
        from_json<StoreEntry>("{" + std::string(kBase) + R"(,"reason":"r","isDeletable":true})");
    ASSERT_TRUE(old.has_value());
    EXPECT_FALSE(old->has_children);
    EXPECT_FALSE(old->last_modified.has_value());
}

TEST(StoreRecordsJson, WriteResultsAndPruneResults) {
    StoreEntriesResult result;
    result.entries.push_back({"i", "n", "/p", 1, 7, Verdict::Keep, "r", false, true});
    result.truncated = true;
    result.hidden_remove = 4;
    EXPECT_EQ(to_json(result),
              R"({"entries":[{"id":"i","name":"n","path":"/p","sizeBytes":1,"lastModified":7,)"
              R"("verdict":"Keep","reason":"r","isDeletable":false,"hasChildren":true}],)"
              R"("truncated":true,"hiddenRemove":4})");

    PruneStoreResult pruned;
    EXPECT_EQ(to_json(pruned), R"({"remaining":[],"parent":null,)"
                               R"("summary":{"totalItems":0,"totalBytes":0,"categories":[]}})");
    pruned.parent = ScanItem{};
    pruned.parent->id = "p";
    EXPECT_TRUE(to_json(pruned).starts_with(R"({"remaining":[],"parent":{"id":"p","category":)"));
}

}  // namespace
}  // namespace brindle::models
