/*
 * Tests the ParseOptions list of JSON pointers that marks objects as maps: inside a marked object
 * a repeated key keeps its last value, while record fields still reject repeats, including the
 * map's own member and the records inside it. Point and Layer each describe their fields through a
 * static Table returned by json_table(Tag<T>), and Layer's unordered_map member is read from and
 * written as a JSON object. Pointers escape '/' as ~1 and '~' as ~0, and they name array elements
 * by index.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <unordered_map>

#include "json/table.hpp"

namespace brindle::json {
namespace {

struct Point {
    int x = 0;
};

// The Table is built once, on the first call, and every later call returns the same reference.
const Table<Point>& json_table(Tag<Point>) {
    static const Table<Point> table("Point", {field("x", &Point::x)});
    return table;
}

struct Layer {
    std::unordered_map<std::string, Point> points;
};

const Table<Layer>& json_table(Tag<Layer>) {
    static const Table<Layer> table("Layer", {field("points", &Layer::points)});
    return table;
}

// JSON pointer to Layer's points object; passed in ParseOptions, it lets only that object repeat
// keys.
constexpr std::array<std::string_view, 1> kMaps = {"/points"};

TEST(JsonMaps, RepeatedKeysInAMapKeepTheLastValueAndStayErrorsElsewhere) {
    struct Case {
        std::string text;
        std::string error;  // empty: parses, and "a" holds 2
    };
    const Case cases[] = {
        {R"({"points":{"a":{"x":1},"b":{"x":5},"a":{"x":2}}})", ""},
        {R"({"points":{"a":{"x":1,"x":2}}})", "duplicate field `x`"},
        {R"({"points":{"a":{"x":2}},"points":{}})", "duplicate field `points`"},
        {R"({"points":[]})", "invalid type: sequence, expected a map"},
        {R"({"points":{"a":null}})", "invalid type: null, expected struct Point"},
    };
    for (const Case& c : cases) {
        auto layer = read_text<Layer>(c.text, ParseOptions{kMaps});
        if (c.error.empty()) {
            ASSERT_TRUE(layer) << c.text << ": " << layer.error();
            EXPECT_EQ(layer->points.size(), 2u) << c.text;
            // The first case has the keys a, b, a, which make two distinct keys, and the later a
            // (x 2) replaces the earlier one.
            EXPECT_EQ(layer->points.at("a").x, 2) << c.text;
        } else {
            ASSERT_FALSE(layer) << c.text;
            EXPECT_EQ(layer.error(), c.error) << c.text;
        }
    }
    // Without the option the map is an object like any other.
    EXPECT_EQ(read_text<Layer>(cases[0].text).error(), "duplicate field `a`");
}

TEST(JsonMaps, PointersNameKeysEscapedAndArrayElementsByIndex) {
    // "/a~1b~0c" names the key "a/b~c", and "/list/1" names the second element of list, not the
    // first, which is why the third parse fails.
    constexpr std::array<std::string_view, 2> maps = {"/a~1b~0c", "/list/1"};
    EXPECT_TRUE(parse(R"({"a/b~c":{"k":1,"k":2}})", ParseOptions{maps}));
    EXPECT_TRUE(parse(R"({"list":[{},{"k":1,"k":2}]})", ParseOptions{maps}));
    EXPECT_FALSE(parse(R"({"list":[{"k":1,"k":2},{}]})", ParseOptions{maps}));
    // Only the named object itself is a map; an object nested inside it still rejects repeated
    // keys.
    EXPECT_FALSE(parse(R"({"a/b~c":{"x":{"k":1,"k":2}}})", ParseOptions{maps}));
}

TEST(JsonMaps, WriteGivesAnObjectOfEveryKey) {
    Layer layer;
    layer.points = {{"only", Point{3}}};
    EXPECT_EQ(write(layer), R"({"points":{"only":{"x":3}}})");
    EXPECT_EQ(write(Layer{}), R"({"points":{}})");
}

}  // namespace
}  // namespace brindle::json
