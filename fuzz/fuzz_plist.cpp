// The property-list wrapper on foreign bytes (XML or binary): a dictionary or an error text. A
// dictionary's members answer only for their own kind, and its texts are valid UTF-8 without a
// NUL, whatever the list held.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plist/plist.hpp"
#include "support.hpp"
#include "text/lossy.hpp"

namespace {

using namespace brindle;

// Keys the readers of application bundles and backups ask for, and a few the seeds use.
constexpr std::array<std::string_view, 10> kKeys = {"CFBundleIdentifier",
                                                    "CFBundleName",
                                                    "CFBundleShortVersionString",
                                                    "CFBundleVersion",
                                                    "CFBundleExecutable",
                                                    "a",
                                                    "b",
                                                    "list",
                                                    "nested",
                                                    "text"};

void check_value(const plist::Value& value, int depth) {
    if (!value.present()) {
        fuzz::require(!value.kind(), "a missing value has no kind");
        fuzz::require(!value.string() && !value.boolean() && !value.integer(),
                      "a missing value holds nothing");
        return;
    }
    // Kinds the wrapper does not name (a binary list's UIDs) have none, and hold nothing.
    const auto kind = value.kind();
    fuzz::require(value.string().has_value() == (kind == plist::Kind::String),
                  "text only from a string");
    fuzz::require(value.boolean().has_value() == (kind == plist::Kind::Boolean),
                  "truth only from a boolean");
    fuzz::require(value.integer().has_value() == (kind == plist::Kind::Integer),
                  "a number only from an integer");
    if (auto text = value.string()) {
        fuzz::require(text::is_valid_utf8(*text), "texts are valid UTF-8");
        fuzz::require(text->find('\0') == std::string::npos, "texts end at their first NUL");
    }
    if (depth == 0) return;
    for (std::string_view key : kKeys) {
        const plist::Value member = value.at(key);
        if (kind != plist::Kind::Dictionary)
            fuzz::require(!member.present(), "only dictionaries have members");
        check_value(member, depth - 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = plist::Dictionary::parse(fuzz::input(data, size));
    if (!parsed) {
        fuzz::require(!parsed.error().empty(), "a rejected list has an error text");
        return 0;
    }
    fuzz::require(parsed->root().kind() == plist::Kind::Dictionary,
                  "the top level is a dictionary");
    check_value(parsed->root(), 3);
    return 0;
}
