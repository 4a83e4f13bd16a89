/*
 * Checks that a place record is written as one compact JSON object with fixed key order, and that
 * parsing accepts only a whole record of version 2. The first test round-trips a full record, an
 * empty one and one with an unset time. The second feeds damaged or foreign texts, each of which
 * must parse to nothing.
 */
#include "places/record.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brindle::places {
namespace {

PlaceRecord sample() {
    PlaceRecord record;
    // The second place leaves generation and birth time unset, and these are written as JSON null
    // rather than left out.
    record.places = {
        {"/home/u/.npm", "uuid:60e92a10a09a4622848daf0e0d76ea53", 12, 1798768880,
         1797572426911289487},
        {"/home/u/Downloads", "mount:0000000080000031", 1, std::nullopt, std::nullopt}};
    // The fields are given by position in the order the text shows them: path, size in bytes, last
    // modified, measured at, boot id, wall clock offset.
    record.downloads = DownloadsMeasure{"/home/u/Downloads",
                                        4129,
                                        1760000000,
                                        1760000012345678901,
                                        "e3e746c9-6770-473a-bdff-d9be90c68dbb",
                                        1759990000123456789};
    return record;
}

TEST(PlaceRecord, IsOneCompactObjectThatReadsBackAsItWas) {
    const PlaceRecord record = sample();
    const std::string text = record_text(record);
    // The expected text fixes the key names, their order and the absence of whitespace, so any
    // change to the writer's layout fails here.
    EXPECT_EQ(text,
              R"({"version":2,"places":[{"path":"/home/u/.npm",)"
              R"("fileSystem":"uuid:60e92a10a09a4622848daf0e0d76ea53","inode":12,)"
              R"("generation":1798768880,"bornAt":1797572426911289487},)"
              R"({"path":"/home/u/Downloads","fileSystem":"mount:0000000080000031","inode":1,)"
              R"("generation":null,"bornAt":null}],"downloads":{"path":"/home/u/Downloads",)"
              R"("sizeBytes":4129,"lastModified":1760000000,"measuredAt":1760000012345678901,)"
              R"("bootId":"e3e746c9-6770-473a-bdff-d9be90c68dbb",)"
              R"("wallClockOffset":1759990000123456789}})");
    EXPECT_EQ(parse_record(text), record);

    PlaceRecord empty;
    // An empty record still writes its version, an empty places array and a null downloads value,
    // and parsing that gives back an equal empty record.
    EXPECT_EQ(record_text(empty), R"({"version":2,"places":[],"downloads":null})");
    EXPECT_EQ(parse_record(record_text(empty)), empty);
    PlaceRecord no_time = record;
    // An unset last-modified time is written as null and reads back unset.
    no_time.downloads->last_modified.reset();
    EXPECT_EQ(parse_record(record_text(no_time)), no_time);
}

// Whatever is not a record of this version, whole, reads as none: nothing is followed on the
// strength of a part of one.
TEST(PlaceRecord, AnythingElseReadsAsNone) {
    const std::string place =
        R"({"path":"/h/.npm","fileSystem":"uuid:01","inode":2,"generation":3,"bornAt":4})";
    const std::string measure =
        R"({"path":"/h/Downloads","sizeBytes":1,"lastModified":null,"measuredAt":5,)"
        R"("bootId":"b","wallClockOffset":6})";
    // Each wrapper puts one object into an otherwise valid record, so each case below differs from
    // an accepted record only in the part it names.
    const auto with_place = [](const std::string& text) {
        return R"({"version":2,"places":[)" + text + R"(],"downloads":null})";
    };
    const auto with_measure = [](const std::string& text) {
        return R"({"version":2,"places":[],"downloads":)" + text + "}";
    };
    // Every key is required even when its value may be null: a missing generation or a missing
    // downloads key rejects the record just as a missing inode does. Numbers must be non-negative,
    // fit in 64 bits and not be quoted. A repeated key, invalid UTF-8, bytes after the object or a
    // top-level array also reject it.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"cut short", R"({"version":2,"places":[)" + place},
        {"the version before, with device numbers",
         R"({"version":1,"places":[{"path":"/h/.npm","device":1,"inode":2}],"downloads":null})"},
        {"another version", R"({"version":3,"places":[],"downloads":null})"},
        {"no version", R"({"places":[],"downloads":null})"},
        {"no downloads key", R"({"version":2,"places":[]})"},
        {"a place without its inode",
         with_place(R"({"path":"/h","fileSystem":"uuid:01","generation":null,"bornAt":null})")},
        {"a place without its file system",
         with_place(R"({"path":"/h","inode":2,"generation":null,"bornAt":null})")},
        {"a place without its generation",
         with_place(R"({"path":"/h","fileSystem":"uuid:01","inode":2,"bornAt":null})")},
        {"a negative inode", with_place(R"({"path":"/h","fileSystem":"uuid:01","inode":-1,)"
                                        R"("generation":null,"bornAt":null})")},
        {"an inode past 64 bits",
         with_place(R"({"path":"/h","fileSystem":"uuid:01","inode":18446744073709551616,)"
                    R"("generation":null,"bornAt":null})")},
        {"a birth time as text", with_place(R"({"path":"/h","fileSystem":"uuid:01","inode":2,)"
                                            R"("generation":null,"bornAt":"4"})")},
        {"a time as text",
         with_measure(R"({"path":"/h","sizeBytes":1,"lastModified":null,"measuredAt":"5",)"
                      R"("bootId":"b","wallClockOffset":6})")},
        {"a measure without its clock",
         with_measure(R"({"path":"/h","sizeBytes":1,"lastModified":null,"measuredAt":5})")},
        {"a key twice", R"({"version":2,"places":[],"places":[],"downloads":null})"},
        {"not UTF-8", "{\"version\":2,\"places\":[],\"downloads\":null,\"x\":\"\xff\"}"},
        {"bytes after a NUL", R"({"version":2,"places":[)" + place + R"(],"downloads":)" + measure +
                                  std::string("}\0{}", 4)},
        {"an array", "[]"},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(parse_record(text), std::nullopt) << name;
    // Unknown keys are the one leniency: an otherwise valid record with an extra "more" array
    // still parses.
    EXPECT_TRUE(parse_record(R"({"version":2,"places":[)" + place + R"(],"downloads":)" + measure +
                             R"(,"more":[1,2]})"))
        << "other keys are skipped";
}

}  // namespace
}  // namespace brindle::places
