#include "places/record.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brindle::places {
namespace {

PlaceRecord sample() {
    PlaceRecord record;
    record.places = {{"/home/u/.npm", 2049, 131075}, {"/home/u/Downloads", 66306, 2}};
    record.downloads = DownloadsMeasure{"/home/u/Downloads", 4129, 1760000000, 1760000012345678901};
    return record;
}

TEST(PlaceRecord, IsOneCompactObjectThatReadsBackAsItWas) {
    const PlaceRecord record = sample();
    const std::string text = record_text(record);
    EXPECT_EQ(text,
              R"({"version":1,"places":[{"path":"/home/u/.npm","device":2049,"inode":131075},)"
              R"({"path":"/home/u/Downloads","device":66306,"inode":2}],"downloads":{"path":)"
              R"("/home/u/Downloads","sizeBytes":4129,"lastModified":1760000000,)"
              R"("measuredAt":1760000012345678901}})");
    EXPECT_EQ(parse_record(text), record);

    PlaceRecord empty;
    EXPECT_EQ(record_text(empty), R"({"version":1,"places":[],"downloads":null})");
    EXPECT_EQ(parse_record(record_text(empty)), empty);
    PlaceRecord no_time = record;
    no_time.downloads->last_modified.reset();
    EXPECT_EQ(parse_record(record_text(no_time)), no_time);
}

// Whatever is not a record of this version, whole, reads as none: nothing is followed on the
// strength of a part of one.
TEST(PlaceRecord, AnythingElseReadsAsNone) {
    const std::string place = R"({"path":"/h/.npm","device":1,"inode":2})";
    const std::string measure =
        R"({"path":"/h/Downloads","sizeBytes":1,"lastModified":null,"measuredAt":5})";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"cut short", R"({"version":1,"places":[)" + place},
        {"another version", R"({"version":2,"places":[],"downloads":null})"},
        {"no version", R"({"places":[],"downloads":null})"},
        {"no downloads key", R"({"version":1,"places":[]})"},
        {"a place without its inode", R"({"version":1,"places":[{"path":"/h","device":1}],)"
                                      R"("downloads":null})"},
        {"a negative device", R"({"version":1,"places":[{"path":"/h","device":-1,"inode":2}],)"
                              R"("downloads":null})"},
        {"an inode past 64 bits",
         R"({"version":1,"places":[{"path":"/h","device":1,"inode":18446744073709551616}],)"
         R"("downloads":null})"},
        {"a time as text", R"({"version":1,"places":[],"downloads":{"path":"/h","sizeBytes":1,)"
                           R"("lastModified":null,"measuredAt":"5"}})"},
        {"a key twice", R"({"version":1,"places":[],"places":[],"downloads":null})"},
        {"not UTF-8", "{\"version\":1,\"places\":[],\"downloads\":null,\"x\":\"\xff\"}"},
        {"bytes after a NUL", R"({"version":1,"places":[)" + place + R"(],"downloads":)" + measure +
                                  std::string("}\0{}", 4)},
        {"an array", "[]"},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(parse_record(text), std::nullopt) << name;
    EXPECT_TRUE(parse_record(R"({"version":1,"places":[)" + place + R"(],"downloads":)" + measure +
                             R"(,"more":[1,2]})"))
        << "other keys are skipped";
}

}  // namespace
}  // namespace brindle::places
