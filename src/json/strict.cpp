#include "json/strict.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <istream>
#include <unordered_set>
#include <utility>

#include "text/lossy.hpp"

namespace brindle::json {
namespace {

constexpr std::size_t kQuotedBytes = 80;

// Builds the DOM from SAX events so that a key given twice is kept as two members rather than
// folded into one: the library's own builder would keep only one value, losing what the readers
// need to tell a repeated record field (an error) from a repeated map key (the last one wins).
//
// An open object gathers its members in a vector of movable pairs and becomes a value only when
// it closes: the value's own member list holds pairs with a constant key, which a growing vector
// can only copy, so that every growth would copy the earlier members, whole subtrees deep.
class DomBuilder final : public nlohmann::json_sax<Value> {
  public:
    Value root;
    std::string error;

    bool null() override { return add(Value(nullptr)); }
    bool boolean(bool value) override { return add(Value(value)); }
    bool number_integer(number_integer_t value) override { return add(Value(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Value(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Value(value)); }
    bool string(string_t& value) override { return add(Value(std::move(value))); }
    bool binary(binary_t& value) override { return add(Value::binary(std::move(value))); }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& key) override {
        open_.back().key = std::move(key);
        return true;
    }
    bool end_object() override {
        Open done = std::move(open_.back());
        open_.pop_back();
        nesting_.close();
        Value object = Value::object();
        auto& members =
            static_cast<Value::object_t::Container&>(object.get_ref<Value::object_t&>());
        members.reserve(done.members.size());
        for (auto& [key, value] : done.members)
            members.emplace_back(std::move(key), std::move(value));
        return add(std::move(object));
    }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override {
        Open done = std::move(open_.back());
        open_.pop_back();
        nesting_.close();
        Value array = Value::array();
        array.get_ref<Value::array_t&>() = std::move(done.items);
        return add(std::move(array));
    }

    bool parse_error(std::size_t, const std::string& last_token,
                     const nlohmann::detail::exception& e) override {
        error = syntax_error(last_token, e);
        return false;
    }

  private:
    struct Open {
        bool object = false;
        std::string key;  // of the member whose value comes next
        std::vector<std::pair<std::string, Value>> members;
        std::vector<Value> items;
    };

    bool add(Value value) {
        if (open_.empty()) {
            root = std::move(value);
        } else if (Open& container = open_.back(); container.object) {
            container.members.emplace_back(std::move(container.key), std::move(value));
        } else {
            container.items.push_back(std::move(value));
        }
        return true;
    }
    bool open(bool object) {
        if (auto deep = nesting_.open()) {
            error = std::move(*deep);
            return false;
        }
        open_.push_back(Open{object, {}, {}, {}});
        return true;
    }

    std::vector<Open> open_;
    Nesting nesting_;
};

std::string quote_input(std::string_view input) {
    if (input.size() <= kQuotedBytes) return text::lossy_utf8(input);
    return text::lossy_utf8(input.substr(0, kQuotedBytes)) + "...";
}

// "line L, column C" of byte `offset` of `text`, counted as the parser counts its positions.
std::string position_of(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const std::size_t line =
        static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column =
        offset - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    return "line " + std::to_string(line + 1) + ", column " + std::to_string(column);
}

std::string after_document(const std::string& where) {
    return "parse error at " + where +
           ": syntax error while parsing value - unexpected NUL byte; expected end of input";
}

}  // namespace

std::optional<std::string> Nesting::open() {
    if (depth_ >= kMaxDepth) {
        return "parse error: nesting deeper than " + std::to_string(kMaxDepth) + " levels";
    }
    ++depth_;
    return std::nullopt;
}

std::string syntax_error(const std::string& last_token, const nlohmann::detail::exception& e) {
    std::string_view what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; keep the position.
    if (auto end = what.find("] "); what.starts_with('[') && end != std::string_view::npos) {
        what.remove_prefix(end + 2);
    }
    // Errors without a position (a number beyond any range) still say what they are.
    const std::string lead = what.starts_with("parse error") ? "" : "parse error: ";
    if (!last_token.empty()) {
        // The quoted token follows one of these openings; the texts before it are the library's.
        for (std::string_view opening : {"last read: '", "parsing '"}) {
            const std::size_t at = what.find(opening);
            if (at == std::string_view::npos) continue;
            const std::size_t token = at + opening.size();
            if (what.substr(token, last_token.size()) != last_token) continue;
            return lead + std::string(what.substr(0, token)) + quote_input(last_token) +
                   std::string(what.substr(token + last_token.size()));
        }
    }
    // Whatever else the text quotes is cut the same way.
    if (what.size() > 4 * kQuotedBytes) return lead + quote_input(what);
    return lead + text::lossy_utf8(what);
}

namespace {

// The library's strict parse of one document from `input` (white space allowed after it, not
// comments): empty when it went through, "" when the parser or the handler stopped it (the handler
// holds why), else what was thrown.
template <class Input>
std::expected<void, std::string> library_parse(Input&& input, nlohmann::json_sax<Value>& handler) {
    try {
        if (Value::sax_parse(std::forward<Input>(input), &handler,
                             nlohmann::detail::input_format_t::json, true, false)) {
            return {};
        }
        return std::unexpected(std::string());
    } catch (const std::exception& e) {
        return std::unexpected(quote_input(e.what()));
    }
}

}  // namespace

std::expected<void, std::string> sax_parse(std::string_view text,
                                           nlohmann::json_sax<Value>& handler) {
    if (auto parsed = library_parse(text, handler); !parsed) return parsed;
    // A NUL inside the document would have failed it; one found now follows the document.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return std::unexpected(after_document(position_of(text, nul)));
    }
    return {};
}

std::expected<void, std::string> sax_parse(std::istream& in, nlohmann::json_sax<Value>& handler) {
    if (auto parsed = library_parse(in, handler); !parsed) return parsed;
    // The parser reads to the end of the stream after the document unless a NUL stopped it.
    if (!in.eof()) {
        in.clear();
        const auto offset = static_cast<long long>(in.tellg()) - 1;
        return std::unexpected(after_document("byte " + std::to_string(offset < 0 ? 0 : offset)));
    }
    return {};
}

void KeyTracker::open_object(bool track) { open_.push_back(Open{track, {}}); }

void KeyTracker::close_object() {
    if (!open_.empty()) open_.pop_back();
}

std::optional<std::string> KeyTracker::add_key(std::string_view key) {
    if (open_.empty() || !open_.back().track) return std::nullopt;
    if (!open_.back().keys.emplace(key).second) {
        return "duplicate field `" + std::string(key) + "`";
    }
    return std::nullopt;
}

RawNumber RawNumber::of_negative(std::int64_t value) {
    // The parser reports "-0" as a signed zero; it is a plain zero.
    if (value >= 0) return of_non_negative(static_cast<std::uint64_t>(value));
    RawNumber number;
    number.kind = Kind::Negative;
    number.negative = value;
    return number;
}

RawNumber RawNumber::of_non_negative(std::uint64_t value) {
    RawNumber number;
    number.kind = Kind::NonNegative;
    number.non_negative = value;
    return number;
}

RawNumber RawNumber::of_not_whole(std::string text) {
    RawNumber number;
    number.kind = Kind::NotWhole;
    number.text = std::move(text);
    return number;
}

std::string number_error(const RawNumber& number, std::string_view expected) {
    switch (number.kind) {
        case RawNumber::Kind::NotWhole:
            return "invalid type: floating point `" + number.text + "`, expected " +
                   std::string(expected);
        case RawNumber::Kind::Negative:
            return "invalid value: integer `" + std::to_string(number.negative) + "`, expected " +
                   std::string(expected);
        case RawNumber::Kind::NonNegative:
            break;
    }
    return "invalid value: integer `" + std::to_string(number.non_negative) + "`, expected " +
           std::string(expected);
}

RawNumber raw_number(const Value& value) {
    if (value.is_number_unsigned()) return RawNumber::of_non_negative(value.get<std::uint64_t>());
    if (value.is_number_integer()) return RawNumber::of_negative(value.get<std::int64_t>());
    return RawNumber::of_not_whole(value.dump());
}

std::string describe(const Value& value) {
    switch (value.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case Value::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case Value::value_t::string:
            return "string " + dump(value);
        case Value::value_t::array:
            return "sequence";
        case Value::value_t::object:
            return "map";
        case Value::value_t::binary:
        case Value::value_t::discarded:
            break;
    }
    return "unexpected value";
}

std::string invalid_type(const Value& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::expected<Value, std::string> parse(std::string_view text) {
    DomBuilder builder;
    if (auto done = sax_parse(text, builder); !done) {
        if (!done.error().empty()) return std::unexpected(std::move(done.error()));
        return std::unexpected(builder.error.empty() ? "invalid JSON" : builder.error);
    }
    return std::move(builder.root);
}

std::expected<const Value*, std::string> record_member(const Value& object, std::string_view key) {
    const Value* found = nullptr;
    for (const auto& [name, value] : object.get_ref<const Value::object_t&>()) {
        if (name != key) continue;
        if (found) return std::unexpected("duplicate field `" + std::string(key) + "`");
        found = &value;
    }
    return found;
}

std::optional<std::string> repeated_key(const Value& object) {
    const auto& members =
        static_cast<const Value::object_t::Container&>(object.get_ref<const Value::object_t&>());
    // Records are small: comparing pairs is faster there than hashing, and a large object (hostile
    // or a map read as a record) is hashed so that no input costs quadratic time.
    constexpr std::size_t kHashFrom = 16;
    if (members.size() < kHashFrom) {
        for (std::size_t i = 1; i < members.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (members[j].first == members[i].first) return members[i].first;
            }
        }
        return std::nullopt;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(members.size());
    for (const auto& member : members) {
        if (!seen.insert(member.first).second) return member.first;
    }
    return std::nullopt;
}

void append_member(Value& object, std::string key, Value value) {
    // The object's own emplace would search for the key first; its vector base just appends.
    auto& members = static_cast<Value::object_t::Container&>(object.get_ref<Value::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
}

std::string dump(const Value& value, Layout layout) {
    // Texts are made valid where they enter a value; replacing here only keeps a stray invalid
    // text from ever throwing.
    return value.dump(layout == Layout::Pretty ? 2 : -1, ' ', false,
                      Value::error_handler_t::replace);
}

std::string writable_text(std::string_view text) { return text::lossy_utf8(text); }

}  // namespace brindle::json
