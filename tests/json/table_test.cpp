/*
 * Tests the field-table JSON codec. Each record type gets a static Table of named fields, which an
 * overload of json_table taking a Tag returns, and each enum gets its name lists from
 * json_enum_names. write and write_list stream compact text, and the first test checks that text
 * against dump(to_value(...)); read_text parses text into a record or returns an error string. The
 * tests pin the write order, which fields are left out, the read rules for keys, defaults,
 * duplicates and the array form, and how map members are read and written.
 */
#include "json/table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brindle::json::table_test {

enum class Shade { Light, Dark };

// Swatch mixes required, optional and may-be-absent fields, and its table accepts the array form,
// so most read rules are exercised on it.
struct Swatch {
    std::string label;
    std::optional<std::uint64_t> size;
    // The defaults pinned=false and weight=7 are what a read leaves in place when these keys are
    // missing, as the read cases show.
    bool pinned = false;
    std::int32_t weight = 7;
    std::optional<Shade> shade;
    std::vector<std::pair<std::string, std::string>> notes;
};

// Written names, indexed by enum order: Light writes as light and Dark writes as dark.
constexpr std::string_view kShadeNames[] = {"light", "dark"};
// Names accepted when reading. pale is an extra spelling that reads as Light and is written back
// as light. Matching is case sensitive, so Dark is an unknown variant.
constexpr std::pair<std::string_view, Shade> kShadeAccepted[] = {
    {"light", Shade::Light}, {"pale", Shade::Light}, {"dark", Shade::Dark}};

const EnumNames<Shade>& json_enum_names(Tag<Shade>) {
    // The function-local static is built once, on the first call, and the same object is returned
    // by reference on every later lookup.
    static const EnumNames<Shade> names{"Shade", kShadeNames, kShadeAccepted};
    return names;
}

const Table<Swatch>& json_table(Tag<Swatch>) {
    // Field order here is both the write order and the order of the array form. kLeftOutWhenNone
    // drops size from output while it holds no value. kMayBeAbsent lets a read skip the key and
    // keep the member's default. label has neither flag, so reading without it fails. The last
    // argument lets this record be read from a sequence.
    static const Table<Swatch> table("Swatch",
                                     {
                                         field("label", &Swatch::label),
                                         field("size", &Swatch::size, kLeftOutWhenNone),
                                         field("pinned", &Swatch::pinned, kMayBeAbsent),
                                         field("weight", &Swatch::weight, kMayBeAbsent),
                                         field("shade", &Swatch::shade, kMayBeAbsent),
                                         field("notes", &Swatch::notes, kMayBeAbsent),
                                     },
                                     ArrayForm::Accepted);
    return table;
}

struct Strict {
    std::string label;
};
const Table<Strict>& json_table(Tag<Strict>) {
    // No array form argument is given, and the test below shows that Strict then rejects a
    // sequence.
    static const Table<Strict> table("Strict", {field("label", &Strict::label)});
    return table;
}

// A record holding maps, as the caches keep their per-path entries.
struct Catalog {
    std::uint32_t version = 0;
    // std::map keeps its keys sorted, so entries are written in byte order of the keys.
    std::map<std::string, Strict> entries;
    // unordered_map has no order, so the tests either clear it or keep a single key before
    // comparing text.
    std::unordered_map<std::string, std::uint32_t> counts;
};
// version and entries are required. counts may be absent, yet it is still written, as {} when
// empty.
const Table<Catalog>& json_table(Tag<Catalog>) {
    static const Table<Catalog> table("Catalog",
                                      {
                                          field("version", &Catalog::version),
                                          field("entries", &Catalog::entries),
                                          field("counts", &Catalog::counts, kMayBeAbsent),
                                      });
    return table;
}

// A record with a member of every kind a field may have.
struct Everything {
    std::string text;
    float ratio = 0;
    std::int64_t offset = 0;
    std::uint8_t small = 0;
    std::optional<std::string> gone;
    std::optional<Shade> shade;
    std::vector<Swatch> swatches;
    std::map<std::string, std::optional<float>> readings;
    std::pair<std::string, std::uint64_t> pair;
};
const Table<Everything>& json_table(Tag<Everything>) {
    // No field here carries kMayBeAbsent. gone is the only one with an option, which leaves it out
    // of the output while it holds no value.
    static const Table<Everything> table("Everything",
                                         {
                                             field("text", &Everything::text),
                                             field("ratio", &Everything::ratio),
                                             field("offset", &Everything::offset),
                                             field("small", &Everything::small),
                                             field("gone", &Everything::gone, kLeftOutWhenNone),
                                             field("shade", &Everything::shade),
                                             field("swatches", &Everything::swatches),
                                             field("readings", &Everything::readings),
                                             field("pair", &Everything::pair),
                                         });
    return table;
}

namespace {

// The compact text is streamed; it must be byte for byte what the value's dump gives.
TEST(FieldTable, CompactTextIsTheDumpOfTheValue) {
    Swatch plain;
    plain.label = "plain";
    Swatch odd;
    // The label holds escaped characters and raw bytes. Whatever the writer makes of each one,
    // both paths must give the same text.
    odd.label = "tab\tquote\"back\\slash\x01 caf\xc3\xa9 \xe2\x80\xa8 bad\xff\xED\xA0\x80";
    odd.size = 18446744073709551615ULL;
    // Written as -2147483647 - 1 so that every literal stays within int. size above takes the
    // largest uint64 value.
    odd.weight = -2147483647 - 1;
    odd.shade = Shade::Light;
    odd.notes = {{"", "\x7f"}, {"k\n", "v"}};
    Everything everything;
    everything.text = odd.label;
    everything.ratio = 0.1F;
    // The same pattern, with LL, gives the smallest int64. small below takes the uint8 maximum.
    everything.offset = -9223372036854775807LL - 1;
    everything.small = 255;
    // The length argument keeps the leading NUL and makes the string two bytes long; a plain
    // literal would stop at the NUL.
    everything.gone = std::string("\0x", 2);
    everything.shade = Shade::Dark;
    everything.swatches = {plain, odd, Swatch{}};
    // The float readings cover a tiny value, a huge value and negative zero, plus a null option
    // and keys that need escaping.
    everything.readings = {{"a", 1e-5F}, {"b\xff", std::nullopt}, {"c", 1.5e20F}, {"\"", -0.0F}};
    everything.pair = {"p", 0};
    // Both a default-built record and the filled one are checked, each alone and as a two-element
    // list.
    for (const Everything& record : {Everything{}, everything}) {
        EXPECT_EQ(write(record), dump(to_value(record)));
        const std::vector<Everything> list = {record, record};
        EXPECT_EQ(write_list<Everything>(list), dump(to_value(list)));
    }
}

TEST(FieldTable, WritesInTableOrderLeavingOutOnlyWhatItsFieldSays) {
    Swatch swatch;
    swatch.label = "a";
    swatch.shade = Shade::Dark;
    swatch.notes = {{"/p", "gone"}};
    // size is left out because it holds none. shade has only kMayBeAbsent, so it is still written:
    // as dark here, and as null once reset.
    EXPECT_EQ(write(swatch),
              R"({"label":"a","pinned":false,"weight":7,"shade":"dark","notes":[["/p","gone"]]})");
    // Zero is a real value, so size now appears, at its table position between label and pinned.
    swatch.size = 0;
    swatch.shade.reset();
    EXPECT_EQ(
        write(swatch),
        R"({"label":"a","size":0,"pinned":false,"weight":7,"shade":null,"notes":[["/p","gone"]]})");
}

TEST(FieldTable, ReadsByTheRules) {
    struct Case {
        std::string text;
        std::string written_back;  // or the error text
    };
    // Missing keys marked kMayBeAbsent take their defaults, an absent or null size stays none and
    // is left out, and a missing label is an error. Unknown keys are skipped, including Label,
    // which differs from label only in case.
    const Case cases[] = {
        // Keys in any order, undeclared keys skipped whatever they hold, defaults for the rest.
        {R"({"extra":{"a":[1,2]},"label":"x","Label":5})",
         R"({"label":"x","pinned":false,"weight":7,"shade":null,"notes":[]})"},
        {R"({"shade":"pale","label":"x","size":null,"weight":-3})",
         R"({"label":"x","pinned":false,"weight":-3,"shade":"light","notes":[]})"},
        {R"({"size":3})", "missing field `label`"},
        {R"({"label":"x","pinned":null})", "invalid type: null, expected a boolean"},
        {R"({"label":null})", "invalid type: null, expected a string"},
        {R"({"label":"x","shade":"Dark"})",
         "unknown variant `Dark`, expected one of `light`, `pale`, `dark`"},
        {R"({"label":"x","shade":1})", "invalid type: integer `1`, expected enum Shade"},
        {R"({"label":"x","weight":2147483648})",
         "invalid value: integer `2147483648`, expected a signed 32-bit integer"},
        {R"({"label":"x","notes":[["a"]]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"label":"x","notes":{}})", "invalid type: map, expected a sequence"},
        {R"({"label":"x","label":"y"})", "duplicate field `label`"},
        {R"({"label":"x","pinned":true,"label":"x"})", "duplicate field `label`"},
        // A key given twice is an error whether the record declares it or not; what a skipped
        // value holds is not looked at.
        {R"({"extra":1,"label":"x","extra":{"a":1,"a":2}})", "duplicate field `extra`"},
        {R"({"Label":1,"label":"x","Label":1})", "duplicate field `Label`"},
        {R"({"extra":{"a":1,"a":2},"label":"x"})",
         R"({"label":"x","pinned":false,"weight":7,"shade":null,"notes":[]})"},
        {R"("x")", R"(invalid type: string "x", expected struct Swatch)"},
        // The array form, values in table order, trailing fields that may be absent left out.
        {R"(["x",5,true])",
         R"({"label":"x","size":5,"pinned":true,"weight":7,"shade":null,"notes":[]})"},
        {R"([])", "invalid length 0, expected struct Swatch with 6 elements"},
        {R"(["x",null,false,1,null,[],0])",
         "invalid length 7, expected struct Swatch with 6 elements"},
    };
    for (const auto& c : cases) {
        auto swatch = read_text<Swatch>(c.text);
        // Writing the read record back shows every member at once, defaults included, so a single
        // string covers the whole result.
        EXPECT_EQ(swatch ? write(*swatch) : swatch.error(), c.written_back) << c.text;
    }
}

TEST(FieldTable, RejectsTheArrayFormUnlessTheRecordAcceptsIt) {
    // Strict's table was given no array form, so a sequence is a type error rather than a length
    // error.
    auto strict = read_text<Strict>(R"(["x"])");
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error(), "invalid type: sequence, expected struct Strict");
    EXPECT_EQ(read_text<Strict>(R"({"label":"x"})")->label, "x");
}

TEST(FieldTable, MakesInvalidTextsLossyWhenWriting) {
    Swatch swatch;
    // In the output, each of the three bytes after bad becomes the same three-byte sequence. This
    // happens alike in a string value and in a map key.
    swatch.label = "bad\xED\xA0\x80";
    EXPECT_EQ(write(swatch),
              "{\"label\":\"bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",\"pinned\":"
              "false,\"weight\":7,\"shade\":null,\"notes\":[]}");
    Catalog catalog;
    catalog.entries["/bad\xED\xA0\x80"] = Strict{"x"};
    EXPECT_EQ(write(catalog),
              "{\"version\":0,\"entries\":{\"/bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\":"
              "{\"label\":\"x\"}},\"counts\":{}}");
}

TEST(MapCodec, KeepsTheLastValueOfARepeatedKeyAndWritesKeysInByteOrder) {
    auto catalog = read_text<Catalog>(
        R"({"version":1,"entries":{"/b":{"label":"first"},"/a":{"label":"a"},)"
        R"("/b":{"label":"last"},"/\u00e9":{"label":"e"}},"counts":{"n":1,"n":2}})");
    ASSERT_TRUE(catalog.has_value()) << catalog.error();
    // counts also repeats n, and keeps 2.
    EXPECT_EQ(catalog->counts, (std::unordered_map<std::string, std::uint32_t>{{"n", 2}}));
    // Cleared so that the unordered map's order cannot affect the compared text; it then writes as
    // {}.
    catalog->counts.clear();
    // Keys come out sorted by bytes: /a, then /b, then the key with high bytes.
    EXPECT_EQ(write(*catalog),
              "{\"version\":1,\"entries\":{\"/a\":{\"label\":\"a\"},"
              "\"/b\":{\"label\":\"last\"},\"/\xC3\xA9\":{\"label\":\"e\"}},"
              "\"counts\":{}}");
}

TEST(MapCodec, RejectsWhatTheRecordsAroundAndInsideItReject) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Duplicate keys are rejected both in the outer record and in each record inside the map. A
    // non-object value, or a number out of an entry's range, fails the whole read.
    const Case cases[] = {
        {R"({"version":1,"entries":{},"version":1})", "duplicate field `version`"},
        {R"({"version":1,"entries":{"/a":{"label":"x"}},"entries":{}})",
         "duplicate field `entries`"},
        {R"({"version":1,"entries":{"/a":{"label":"x","label":"y"}}})", "duplicate field `label`"},
        // Every value must read, even one a later repeat would replace.
        {R"({"version":1,"entries":{"/a":{},"/a":{"label":"x"}}})", "missing field `label`"},
        {R"({"version":1,"entries":[]})", "invalid type: sequence, expected a map"},
        {R"({"version":1,"entries":{"/a":null}})", "invalid type: null, expected struct Strict"},
        {R"({"version":1,"entries":{},"counts":{"n":-1}})",
         "invalid value: integer `-1`, expected an unsigned 32-bit integer"},
    };
    for (const auto& c : cases) {
        auto catalog = read_text<Catalog>(c.text);
        ASSERT_FALSE(catalog.has_value()) << c.text;
        EXPECT_EQ(catalog.error(), c.error) << c.text;
    }
    // Text after the closing brace fails in the parser rather than in the field rules, and the
    // message carries a position.
    auto trailing = read_text<Catalog>(R"({"version":1,"entries":{"/a":{"label":"x"}}} x)");
    ASSERT_FALSE(trailing.has_value());
    EXPECT_TRUE(trailing.error().starts_with("parse error at line ")) << trailing.error();
}

TEST(MapCodec, ReadsMapsInsideListsAndKeepsKeysVerbatim) {
    using Counts = std::unordered_map<std::string, std::uint32_t>;
    // Keys containing a slash and a tilde stay exactly as written. The repeated key keeps 2, its
    // last value.
    auto lists = read_text<std::vector<Counts>>(R"([{"k":1},{"a/b~c":1,"k":3,"a/b~c":2}])");
    ASSERT_TRUE(lists.has_value()) << lists.error();
    EXPECT_EQ(*lists, (std::vector<Counts>{{{"k", 1}}, {{"a/b~c", 2}, {"k", 3}}}));
}

}  // namespace
}  // namespace brindle::json::table_test
