#include "walk_index/dir_map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "walk_index/walk_index.hpp"

namespace brindle::walk_index {
namespace {

using namespace std::string_literals;

std::string path_of(int i) {
    return "/home/u/p" + std::to_string(i % 97) + "/d" + std::to_string(i);
}
DirMeta meta_of(int i) {
    return DirMeta{i, i % 3 == 0 ? std::nullopt : std::optional<std::uint64_t>(i * 7)};
}

// The map against a std::map kept beside it: same records, each visited once.
void expect_same(const DirMap& map, const std::map<std::string, DirMeta>& expected) {
    ASSERT_EQ(map.size(), expected.size());
    EXPECT_EQ(map.empty(), expected.empty());
    std::map<std::string, DirMeta> seen;
    for (const auto& [key, meta] : map)
        EXPECT_TRUE(seen.emplace(std::string(key), meta).second) << "visited twice: " << key;
    EXPECT_EQ(seen, expected);
    for (const auto& [key, meta] : expected) {
        ASSERT_TRUE(map.contains(key)) << key;
        EXPECT_EQ(map.at(key), meta) << key;
    }
}

TEST(DirMap, GrowsPastItsReservationKeepingEveryRecord) {
    DirMap map;
    map.reserve(10);
    std::map<std::string, DirMeta> expected;
    for (int i = 0; i < 20000; ++i) {
        const auto [it, added] = map.try_emplace(path_of(i), meta_of(i));
        EXPECT_TRUE(added);
        EXPECT_EQ(it->first, path_of(i));
        expected.emplace(path_of(i), meta_of(i));
    }
    expect_same(map, expected);
    EXPECT_EQ(map.find("/home/u/p0/d20000"), map.end());
    EXPECT_EQ(map.count("/home/u/p0/d"), 0u);

    // A second reservation on a full map, then more records.
    map.reserve(40000);
    for (int i = 20000; i < 30000; ++i) {
        map.insert_or_assign(path_of(i), meta_of(i));
        expected.emplace(path_of(i), meta_of(i));
    }
    expect_same(map, expected);
}

TEST(DirMap, EraseThenReinsert) {
    DirMap map;
    std::map<std::string, DirMeta> expected;
    EXPECT_EQ(map.erase("/nothing"), 0u);
    for (int i = 0; i < 5000; ++i) {
        map.try_emplace(path_of(i), meta_of(i));
        expected.emplace(path_of(i), meta_of(i));
    }
    // Every third record, the first and the last included: each erase moves another record and
    // shifts the slots after it.
    for (int i = 0; i < 5000; i += 3) {
        EXPECT_EQ(map.erase(path_of(i)), 1u) << i;
        EXPECT_EQ(map.erase(path_of(i)), 0u) << i;
        expected.erase(path_of(i));
    }
    EXPECT_EQ(map.erase(path_of(4999)), 1u);
    expected.erase(path_of(4999));
    expect_same(map, expected);

    for (int i = 0; i < 5000; i += 3) {
        EXPECT_TRUE(map.try_emplace(path_of(i), DirMeta{-i, 1}).second) << i;
        expected.emplace(path_of(i), DirMeta{-i, 1});
    }
    expect_same(map, expected);

    // Many rounds of erasing everything and adding it back, as repeated rollbacks do: erased
    // keys' room is reused and the keys stay intact.
    for (int round = 0; round < 20; ++round) {
        for (const auto& [key, meta] : expected) ASSERT_EQ(map.erase(key), 1u) << key;
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(map.begin(), map.end());
        for (const auto& [key, meta] : expected) map.try_emplace(key, meta);
    }
    expect_same(map, expected);
    map.clear();
    expect_same(map, {});
    map.try_emplace("/again", DirMeta{1, 2});
    expect_same(map, {{"/again", DirMeta{1, 2}}});
}

TEST(DirMap, KeysAreAnyBytes) {
    // As the index stores them: NUL bytes kept, invalid UTF-8 replaced by the key function; and
    // raw bytes as a tool may give them. Keys differing after a NUL or by one byte stay apart.
    const std::vector<std::string> keys = {
        "",
        "/a",
        "/a\0b"s,
        "/a\0c"s,
        "\0"s,
        "\0\0"s,
        WalkIndex::key("/caf\xff"),
        "/caf\xff",
        "/caf\xfe",
        WalkIndex::key("/p/\xc3\x28\\x"),
        std::string(5000, 'k'),  // longer than the first block of key bytes
    };
    DirMap map;
    std::map<std::string, DirMeta> expected;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const DirMeta meta{static_cast<std::int64_t>(i), i};
        EXPECT_TRUE(map.try_emplace(keys[i], meta).second) << i;
        expected.emplace(keys[i], meta);
    }
    expect_same(map, expected);
    EXPECT_EQ(map.count("/a\0"s), 0u);
    EXPECT_EQ(map.count("/caf\xEF\xBF\xBD"), 1u);
    EXPECT_EQ(map.erase("/a\0b"s), 1u);
    expected.erase("/a\0b"s);
    expect_same(map, expected);
}

TEST(DirMap, AddingKeepsAndAssigningReplaces) {
    DirMap map;
    EXPECT_TRUE(map.try_emplace("/a", DirMeta{1, std::nullopt}).second);
    const auto [kept, added] = map.try_emplace("/a", DirMeta{2, 2});
    EXPECT_FALSE(added);
    EXPECT_EQ(kept->second, (DirMeta{1, std::nullopt}));
    EXPECT_FALSE(map.insert_or_assign("/a", DirMeta{3, 3}).second);
    EXPECT_EQ(map.at("/a"), (DirMeta{3, 3}));
    map.find("/a")->second.size = std::nullopt;
    EXPECT_EQ(map.at("/a"), (DirMeta{3, std::nullopt}));
    EXPECT_THROW((void)map.at("/b"), std::out_of_range);
    EXPECT_THROW((void)static_cast<const DirMap&>(map).at("/b"), std::out_of_range);
    EXPECT_EQ((DirMap{{"/x", DirMeta{1, 1}}, {"/x", DirMeta{2, 2}}}),
              (DirMap{{"/x", DirMeta{1, 1}}}));
}

TEST(DirMap, EqualityIgnoresOrderAndCopiesStandAlone) {
    DirMap forward;
    DirMap backward;
    for (int i = 0; i < 300; ++i) forward.try_emplace(path_of(i), meta_of(i));
    for (int i = 299; i >= 0; --i) backward.try_emplace(path_of(i), meta_of(i));
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(DirMap(), DirMap());

    struct Case {
        const char* change;
        void (*apply)(DirMap&);
    };
    const Case cases[] = {
        {"a record's time", [](DirMap& m) { m.at(path_of(7)).mtime += 1; }},
        {"a record's size", [](DirMap& m) { m.at(path_of(8)).size = std::nullopt; }},
        {"a record fewer", [](DirMap& m) { m.erase(path_of(9)); }},
        {"a record more", [](DirMap& m) { m.try_emplace("/extra", DirMeta{}); }},
        {"another key",
         [](DirMap& m) {
             m.erase(path_of(10));
             m.try_emplace("/other", meta_of(10));
         }},
    };
    for (const Case& c : cases) {
        DirMap changed = backward;
        EXPECT_EQ(changed, forward) << c.change;
        c.apply(changed);
        EXPECT_NE(changed, forward) << c.change;
        EXPECT_NE(forward, changed) << c.change;
        EXPECT_EQ(backward, forward) << "the copy's change reached the original: " << c.change;
    }

    DirMap moved = std::move(forward);
    EXPECT_EQ(moved, backward);
    EXPECT_TRUE(forward.empty());  // NOLINT(bugprone-use-after-move): a moved-from map is empty
    forward.try_emplace("/a", DirMeta{});
    EXPECT_EQ(forward.size(), 1u);
    forward = backward;
    EXPECT_EQ(forward, moved);
    forward = std::move(moved);
    EXPECT_EQ(forward, backward);
}

}  // namespace
}  // namespace brindle::walk_index
