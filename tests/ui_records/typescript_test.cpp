#include "ui_records/typescript.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace brindle::ui_records {
namespace {

using Kind = json::Shape::Kind;

TEST(UiRecords, TypesOfEveryShape) {
    const json::Shape text{Kind::Text};
    const json::Shape number{Kind::Number};
    const json::Shape verdict{Kind::Enum, "Verdict", {"Remove", "Review", "Keep"}};
    const json::Shape nullable_text{Kind::Nullable, {text}};
    const struct {
        json::Shape shape;
        std::string type;
    } cases[] = {
        {text, "string"},
        {{Kind::Boolean}, "boolean"},
        {number, "number"},
        {nullable_text, "string | null"},
        {{Kind::List, {verdict}}, "Verdict[]"},
        {{Kind::List, {nullable_text}}, "(string | null)[]"},
        {{Kind::Pair, {text, text}}, "[string, string]"},
        {{Kind::Map, {{Kind::Record, "StoreEntry"}}}, "Record<string, StoreEntry>"},
        {{Kind::Nullable, {{Kind::Record, "ScanItem"}}}, "ScanItem | null"},
    };
    for (const auto& c : cases) EXPECT_EQ(typescript_type(c.shape), c.type);
}

TEST(UiRecords, DeclaresKeysInTableOrderWithTheReadersRules) {
    const std::string source = typescript_source();
    EXPECT_NE(source.find("export type Category = \"Dotfiles\" | \"DevCache\" | \"DormantApps\""),
              std::string::npos);
    // NodeModules is read as DevCache but never written, so the page never sees it.
    EXPECT_EQ(source.find("NodeModules"), std::string::npos);
    EXPECT_NE(source.find("export interface DeleteResult {\n"
                          "  succeeded: string[];\n"
                          "  failed: [string, string][];\n"
                          "  bytesFreed: number;\n"
                          "}\n"),
              std::string::npos);
    EXPECT_NE(source.find("  lastModified?: number | null;\n"), std::string::npos);
    EXPECT_NE(source.find("  scan: ScanConfig;\n"), std::string::npos);
}

// The interface compiles against the committed file; when a table changes, this fails until the
// file is written again.
TEST(UiRecords, CommittedFileMatchesTheTables) {
    EXPECT_EQ(testing::read_text(BRINDLE_UI_RECORDS), typescript_source())
        << "ui/src/records.gen.ts is out of date: from the repository, run "
           "BUILD/tools/brindle-write-ui-records ui/src/records.gen.ts";
}

}  // namespace
}  // namespace brindle::ui_records
