#include "json/table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brindle::json::table_test {

enum class Shade { Light, Dark };

struct Swatch {
    std::string label;
    std::optional<std::uint64_t> size;
    bool pinned = false;
    std::int32_t weight = 7;
    std::optional<Shade> shade;
    std::vector<std::pair<std::string, std::string>> notes;
};

constexpr std::string_view kShadeNames[] = {"light", "dark"};
constexpr std::pair<std::string_view, Shade> kShadeAccepted[] = {
    {"light", Shade::Light}, {"pale", Shade::Light}, {"dark", Shade::Dark}};

const EnumNames<Shade>& json_enum_names(Tag<Shade>) {
    static const EnumNames<Shade> names{"Shade", kShadeNames, kShadeAccepted};
    return names;
}

const Table<Swatch>& json_table(Tag<Swatch>) {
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
    static const Table<Strict> table("Strict", {field("label", &Strict::label)});
    return table;
}

namespace {

TEST(FieldTable, WritesInTableOrderLeavingOutOnlyWhatItsFieldSays) {
    Swatch swatch;
    swatch.label = "a";
    swatch.shade = Shade::Dark;
    swatch.notes = {{"/p", "gone"}};
    EXPECT_EQ(write(swatch),
              R"({"label":"a","pinned":false,"weight":7,"shade":"dark","notes":[["/p","gone"]]})");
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
        EXPECT_EQ(swatch ? write(*swatch) : swatch.error(), c.written_back) << c.text;
    }
}

TEST(FieldTable, RejectsTheArrayFormUnlessTheRecordAcceptsIt) {
    auto strict = read_text<Strict>(R"(["x"])");
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error(), "invalid type: sequence, expected struct Strict");
    EXPECT_EQ(read_text<Strict>(R"({"label":"x"})")->label, "x");
}

TEST(FieldTable, MakesInvalidTextsLossyWhenWriting) {
    Swatch swatch;
    swatch.label = "bad\xED\xA0\x80";
    EXPECT_EQ(write(swatch),
              "{\"label\":\"bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",\"pinned\":"
              "false,\"weight\":7,\"shade\":null,\"notes\":[]}");
}

}  // namespace
}  // namespace brindle::json::table_test
