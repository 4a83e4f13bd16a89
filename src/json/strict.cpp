#include "json/strict.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "json/table.hpp"
#include "text/lossy.hpp"

namespace brindle::json {
namespace {

// Builds the DOM from SAX events so that duplicate keys can be seen before the DOM folds them.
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

    bool start_object(std::size_t) override {
        keys_.open_object();
        return open(Value::object());
    }
    bool key(string_t& key) override {
        if (auto duplicate = keys_.add_key(key)) {
            error = std::move(*duplicate);
            return false;
        }
        pending_ = &(*open_.back())[key];
        return true;
    }
    bool end_object() override {
        keys_.close_object();
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(Value::array()); }
    bool end_array() override {
        open_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        // Drop the library's "[json.exception.parse_error.101] " tag; keep the position.
        std::string_view what = e.what();
        if (auto end = what.find("] "); what.starts_with('[') && end != std::string_view::npos) {
            what.remove_prefix(end + 2);
        }
        error = std::string(what);
        return false;
    }

  private:
    Value* place(Value value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Value& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *pending_ = std::move(value);
        return pending_;
    }
    bool add(Value value) {
        place(std::move(value));
        return true;
    }
    // Pointers into a container stay valid while it is open: its parent cannot grow meanwhile.
    bool open(Value container) {
        open_.push_back(place(std::move(container)));
        return true;
    }

    KeyTracker keys_;
    std::vector<Value*> open_;
    Value* pending_ = nullptr;
};

}  // namespace

void KeyTracker::open_object() { open_.emplace_back(); }

void KeyTracker::close_object() {
    if (!open_.empty()) open_.pop_back();
}

std::optional<std::string> KeyTracker::add_key(std::string_view key) {
    if (open_.empty()) return std::nullopt;
    if (!open_.back().emplace(key).second) {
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
    bool ok = false;
    try {
        ok = Value::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (!ok) return std::unexpected(builder.error.empty() ? "invalid JSON" : builder.error);
    return std::move(builder.root);
}

std::string dump(const Value& value, Layout layout) {
    // Texts are made valid where they enter a value; replacing here only keeps a stray invalid
    // text from ever throwing.
    return value.dump(layout == Layout::Pretty ? 2 : -1, ' ', false,
                      Value::error_handler_t::replace);
}

std::string writable_text(std::string_view text) { return text::lossy_utf8(text); }

bool Codec<std::string>::is_valid_utf8_text(std::string_view text) {
    return text::is_valid_utf8(text);
}

}  // namespace brindle::json
