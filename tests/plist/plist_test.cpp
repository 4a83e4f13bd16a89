/*
 * Tests Dictionary parsing of XML and binary property lists: reading values by key, refusing
 * anything that is not a dictionary, capping nesting depth, refusing cyclic or exponentially
 * shared binary graphs, and reading only regular files. Well-formed inputs come from libplist's
 * writers. Graphs libplist cannot write are assembled by hand as XML text or binary bytes.
 */
#include "plist/plist.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/plist_file.hpp"
#include "support/temp_home.hpp"

namespace brindle::plist {
namespace {

using testing::PlistForm;

// `root` written by libplist in `form`; takes ownership of `root`.
std::string serialise(plist_t root, PlistForm form) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (form == PlistForm::Xml)
        plist_to_xml(root, &bytes, &length);
    else
        plist_to_bin(root, &bytes, &length);
    // The library's buffer is copied into the string before it and the tree are freed, so the
    // caller holds only the string.
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(root);
    return out;
}

// Writes the low `width` bytes of value, most significant first; value 0x0102 with width 4 gives
// 00 00 01 02.
void append_be(std::string& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A binary list of `count` objects where object i is an array of `fan_out` references to
// object `next(i)`, and the last object is an empty dictionary: a chain, a cycle or a lattice
// whose copies double at every level. Built by hand: libplist cannot write such graphs.
std::string binary_graph(std::uint64_t count, int fan_out,
                         std::uint64_t (*next)(std::uint64_t, std::uint64_t)) {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t i = 0; i < count; ++i) {
        offsets.push_back(out.size());
        // A chain ends in an empty dictionary when next points one past the last object. When next
        // wraps back instead, the last object stays an array and closes a cycle.
        if (i + 1 == count && next(i, count) == count) {
            out.push_back(static_cast<char>(0xD0));
            continue;
        }
        // The array length sits in the marker's low bits, so this one-byte form suits only small
        // fan_out values, like the 1 and 2 used here.
        out.push_back(static_cast<char>(0xA0 | fan_out));
        for (int r = 0; r < fan_out; ++r) append_be(out, next(i, count), 4);
    }
    // Every offset table entry is 4 bytes wide, the same width as the references above, and the
    // trailer declares both widths.
    const std::uint64_t table = out.size();
    for (std::uint64_t offset : offsets) append_be(out, offset, 4);
    // Trailer: six unused bytes, the offset width and reference width, then the object count, top
    // object index 0 and the table's position, each 8 bytes.
    out.append(6, '\0');
    out.push_back(4);
    out.push_back(4);
    append_be(out, count, 8);
    append_be(out, 0, 8);
    append_be(out, table, 8);
    return out;
}

// The last object's reference here equals count, which makes it the empty dictionary.
std::uint64_t next_object(std::uint64_t i, std::uint64_t) { return i + 1; }
// Sends the last object back to object 0, turning the chain into a cycle.
std::uint64_t back_to_top(std::uint64_t i, std::uint64_t count) {
    return i + 1 == count ? 0 : i + 1;
}

// A dictionary holding `levels` nested arrays under "deep", in XML text.
std::string xml_nested(std::size_t levels) {
    // All arrays open before any close, so they nest inside one another, and the "after" key lets
    // the dictionary continue past them.
    std::string out = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>deep</key>";
    for (std::size_t i = 0; i < levels; ++i) out += "<array>";
    for (std::size_t i = 0; i < levels; ++i) out += "</array>";
    return out + "<key>after</key><string>x</string></dict></plist>";
}

// The same through libplist's binary writer (used only for depths it can write).
std::string binary_nested(std::size_t levels) {
    plist_t root = plist_new_dict();
    plist_t inner = plist_new_array();
    plist_dict_set_item(root, "deep", inner);
    // The loop starts at 1 because the array under "deep" is already the first level; levels 3
    // adds two more, giving three arrays.
    for (std::size_t i = 1; i < levels; ++i) {
        plist_t array = plist_new_array();
        plist_array_append_item(inner, array);
        inner = array;
    }
    return serialise(root, PlistForm::Binary);
}

TEST(PlistDictionary, ReadsTheStringUnderAKeyInBothForms) {
    for (PlistForm form : {PlistForm::Xml, PlistForm::Binary}) {
        plist_t root = plist_new_dict();
        plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.example.Editor"));
        plist_dict_set_item(root, "Count", plist_new_uint(42));
        plist_dict_set_item(root, "Debug", plist_new_bool(1));
        plist_t nested = plist_new_dict();
        plist_dict_set_item(nested, "Name", plist_new_string("inner"));
        plist_dict_set_item(root, "Nested", nested);
        auto list = Dictionary::parse(serialise(root, form));
        ASSERT_TRUE(list) << list.error();
        EXPECT_EQ(list->string_at("CFBundleIdentifier"), "com.example.Editor");
        EXPECT_EQ(list->string_at("Missing"), std::nullopt);
        // Another kind under the key is no string.
        EXPECT_EQ(list->string_at("Count"), std::nullopt);
        EXPECT_EQ(list->at("Count").integer(), 42);
        EXPECT_EQ(list->at("Count").kind(), Kind::Integer);
        EXPECT_EQ(list->at("Debug").boolean(), true);
        EXPECT_EQ(list->at("Nested").at("Name").string(), "inner");
        EXPECT_EQ(list->at("Nested").kind(), Kind::Dictionary);
        // A missing key gives an absent value whose own lookups stay absent instead of failing.
        EXPECT_FALSE(list->at("Missing").at("Name").present());
        // The view holds a NUL and two more bytes, so it does not match the stored key, which
        // shows the whole view is compared.
        EXPECT_EQ(list->string_at(std::string_view("CFBundleIdentifier\0x", 20)), std::nullopt);
    }
}

TEST(PlistDictionary, EndsStringsAtNulAndReplacesInvalidUtf8) {
    using namespace std::string_literals;
    auto list = Dictionary::parse(
        "<plist><dict><key>A</key><string>a\0b</string><key>B</key><string>\xff!</string>"
        "</dict></plist>"s);
    ASSERT_TRUE(list) << list.error();
    // The NUL ends the string, and the invalid byte is replaced by the replacement character while
    // the rest is kept.
    EXPECT_EQ(list->string_at("A"), "a");
    EXPECT_EQ(list->string_at("B"), "\xEF\xBF\xBD!");
}

TEST(PlistDictionary, RefusesWhatIsNoDictionary) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    // A bare binary header and a header followed by junk get the same message as plain garbage.
    const std::vector<Case> cases = {
        {"", "not a property list"},
        {"garbage", "not a property list"},
        {"bplist00", "not a property list"},
        {"bplist00" + std::string(40, '\xff'), "not a property list"},
        {serialise(plist_new_array(), PlistForm::Xml), "the top level is not a dictionary"},
        {serialise(plist_new_string("x"), PlistForm::Binary), "the top level is not a dictionary"},
    };
    for (const Case& c : cases) {
        auto list = Dictionary::parse(c.bytes);
        ASSERT_FALSE(list) << c.bytes;
        EXPECT_EQ(list.error(), c.error) << c.bytes;
    }
}

TEST(PlistDictionary, RefusesNestingDeeperThanTheLimitInBothForms) {
    // The dictionary is level 1 and "deep" level 2, so 511 arrays are the most that fit.
    for (PlistForm form : {PlistForm::Xml, PlistForm::Binary}) {
        auto nested = [&](std::size_t levels) {
            return form == PlistForm::Xml ? xml_nested(levels) : binary_nested(levels);
        };
        // kMaxDepth - 1 arrays plus the dictionary reach the limit exactly; one more array goes
        // past it.
        auto fits = Dictionary::parse(nested(kMaxDepth - 1));
        ASSERT_TRUE(fits) << fits.error();
        auto deep = Dictionary::parse(nested(kMaxDepth));
        ASSERT_FALSE(deep);
        EXPECT_EQ(deep.error(), "nested deeper than 512 levels");
    }
    // A million levels: the library alone would overflow the stack building or freeing them.
    EXPECT_EQ(Dictionary::parse(xml_nested(1'000'000)).error(), "nested deeper than 512 levels");
    // The hand-built chain reaches this depth through references, so the limit must hold for
    // binary object graphs too.
    EXPECT_EQ(Dictionary::parse(binary_graph(1'000'000, 1, next_object)).error(),
              "nested deeper than 512 levels");
}

TEST(PlistDictionary, RefusesBinaryCyclesAndExponentialSharing) {
    // A cycle is refused as malformed, not by the depth limit.
    EXPECT_EQ(Dictionary::parse(binary_graph(3, 1, back_to_top)).error(), "not a property list");
    // 60 levels of two references each would be built as 2^60 copies.
    EXPECT_EQ(Dictionary::parse(binary_graph(60, 2, next_object)).error(),
              "shared parts repeated beyond the input's size");
    // Shared parts within the input's size are fine.
    auto shared = Dictionary::parse(binary_graph(4, 2, next_object));
    EXPECT_EQ(shared.error(), "the top level is not a dictionary");
}

TEST(PlistDictionary, ReadsRegularFilesOnly) {
    testing::TempDir dir;
    testing::write_plist(dir / "Info.plist", {{"CFBundleExecutable", "Editor"}}, PlistForm::Binary);
    auto list = Dictionary::read(dir / "Info.plist");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->string_at("CFBundleExecutable"), "Editor");

    // A named pipe and a folder are each refused with the system's wording for that kind of path.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    testing::make_dir(dir / "folder");
    EXPECT_EQ(Dictionary::read(dir / "fifo").error(), "Not a regular file");
    EXPECT_EQ(Dictionary::read(dir / "folder").error(), "Is a directory");
    EXPECT_EQ(Dictionary::read(dir / "missing").error(), "No such file or directory");
    testing::write_text(dir / "empty", "");
    // An empty regular file passes the file checks and fails only at parsing.
    EXPECT_EQ(Dictionary::read(dir / "empty").error(), "not a property list");
}

}  // namespace
}  // namespace brindle::plist
