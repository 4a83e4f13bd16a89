#pragma once

// Field tables: one table per record drives both its JSON writer and its strict reader, so a
// record's keys, their order and their rules are written once.
//
//     struct Entry { std::string path; std::optional<std::uint64_t> size; bool dir = false; };
//
//     // Found by argument-dependent lookup: declare it in the record's namespace.
//     const json::Table<Entry>& json_table(json::Tag<Entry>) {
//         // Never destroyed: detached threads may still read records while the process exits.
//         static const auto& table = *new json::Table<Entry>("Entry", {
//             json::field("path", &Entry::path),                          // required
//             json::field("size", &Entry::size, json::kLeftOutWhenNone),  // optional, omitted
//             json::field("dir", &Entry::dir, json::kMayBeAbsent),        // absent: default
//         });
//         return table;
//     }
//
//     std::string text = json::write(entry);                // {"path":"/a","dir":false}
//     auto back = json::read_text<Entry>(text);             // expected<Entry, std::string>
//
// Enumerations get their names the same way, from `json_enum_names(json::Tag<E>)`. A member of
// type std::map<std::string, V> (or std::unordered_map) is a JSON object of V values.
//
// Every field also tells its value's `Shape`, so that a tool can describe the records to the
// interface's language from the same tables (tools/write_ui_records.cpp).
//
// Writing: every field in table order; an absent optional is null unless its field says
// kLeftOutWhenNone; texts that are not valid UTF-8 are made lossy, so writing never throws.
// Compact text is streamed straight into the output (`Codec::append`), byte for byte what
// `dump` makes of the record's value (`Codec::write`), without building that value.
// Reading: a JSON object with keys in any order; a key given twice, declared or not, is "duplicate
// field `k`"; undeclared keys skipped whatever their value;
// a required key absent is "missing field `k`"; a key that may be absent takes the value of a
// default-constructed record (member initialisers are the defaults); null only for std::optional
// members; whole numbers within the member's width only; enumeration names exact; a value of the
// wrong type is "invalid type: ..., expected struct Name". The first error rejects the document.

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/shape.hpp"
#include "json/stream.hpp"
#include "json/strict.hpp"
#include "json/value.hpp"

namespace brindle::json {

// Success, or the user-visible error text.
using Status = std::expected<void, std::string>;

// Names a type for argument-dependent lookup of its `json_table` or `json_enum_names`.
template <class T>
struct Tag {};

// The names of an enumeration: `written` indexed by value, `accepted` the names a reader takes,
// in the order its "unknown variant" message lists them (aliases included).
template <class E>
struct EnumNames {
    std::string_view type_name;
    std::span<const std::string_view> written;
    std::span<const std::pair<std::string_view, E>> accepted;
};

// How a field is read and written.
struct Rules {
    bool required = true;         // absent key: "missing field `k`"
    bool leave_out_none = false;  // an absent optional is left out instead of written as null
};
inline constexpr Rules kRequired{true, false};
inline constexpr Rules kMayBeAbsent{false, false};
inline constexpr Rules kLeftOutWhenNone{false, true};

// Whether a record is also read from a JSON array of its values in table order.
enum class ArrayForm { Rejected, Accepted };

template <class R>
class Table;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    { json_enum_names(Tag<E>{}) } -> std::convertible_to<const EnumNames<E>&>;
};

template <class R>
concept TabledRecord = requires {
    { json_table(Tag<R>{}) } -> std::convertible_to<const Table<R>&>;
};

// How one C++ type is written and read; specialised below for the types that fields may have.
// `write` gives the value, `append` adds exactly `dump(write(x))` to a text, `read` reads.
template <class T>
struct Codec;

template <>
struct Codec<std::string> {
    static std::string expected() { return "a string"; }
    static Shape shape() { return {Shape::Kind::Text}; }
    static Value write(const std::string& text) { return Value(writable_text(text)); }
    static void append(std::string& out, const std::string& text) { append_string(out, text); }
    static Status read(const Value& value, std::string& out) {
        if (!value.is_string()) return std::unexpected(invalid_type(value, expected()));
        out = value.get_ref<const std::string&>();
        return {};
    }
};

template <>
struct Codec<bool> {
    static std::string expected() { return "a boolean"; }
    static Shape shape() { return {Shape::Kind::Boolean}; }
    static Value write(bool flag) { return Value(flag); }
    static void append(std::string& out, bool flag) { out += flag ? "true" : "false"; }
    static Status read(const Value& value, bool& out) {
        if (!value.is_boolean()) return std::unexpected(invalid_type(value, expected()));
        out = value.get<bool>();
        return {};
    }
};

// A 32-bit float reads from any JSON number within its range. It is written as the double nearest
// its shortest text, which reads back as the same float; a writer that must give the shortest
// text itself uses `float_text` (json/stream.hpp).
template <>
struct Codec<float> {
    static std::string expected() { return "a 32-bit float"; }
    static Shape shape() { return {Shape::Kind::Number}; }
    static Value write(float number) {
        if (!std::isfinite(number)) return Value(nullptr);
        const std::string text = float_text(number);
        double nearest = 0;
        std::from_chars(text.data(), text.data() + text.size(), nearest);
        return Value(nearest);
    }
    // Rare enough to go through the value, which keeps the double's layout exactly.
    static void append(std::string& out, float number) { out += dump(write(number)); }
    static Status read(const Value& value, float& out) {
        if (!value.is_number()) return std::unexpected(invalid_type(value, expected()));
        const double number = value.get<double>();
        if (!(std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max()))) {
            return std::unexpected("invalid value: " + describe(value) + ", expected " +
                                   expected());
        }
        out = static_cast<float>(number);
        return {};
    }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct Codec<T> {
    static std::string expected() { return integer_description<T>(); }
    static Shape shape() { return {Shape::Kind::Number}; }
    static Value write(T number) { return Value(number); }
    static void append(std::string& out, T number) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        out.append(digits, written.ptr);
    }
    static Status read(const Value& value, T& out) {
        if (!value.is_number()) return std::unexpected(invalid_type(value, expected()));
        auto number = whole_number<T>(raw_number(value));
        if (!number) return std::unexpected(std::move(number.error()));
        out = *number;
        return {};
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static std::string expected() { return Codec<T>::expected(); }
    static Shape shape() { return {Shape::Kind::Nullable, {Codec<T>::shape()}}; }
    static Value write(const std::optional<T>& optional) {
        return optional ? Codec<T>::write(*optional) : Value(nullptr);
    }
    static void append(std::string& out, const std::optional<T>& optional) {
        if (optional) {
            Codec<T>::append(out, *optional);
        } else {
            out += "null";
        }
    }
    static Status read(const Value& value, std::optional<T>& out) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        T inner{};
        if (auto status = Codec<T>::read(value, inner); !status) return status;
        out = std::move(inner);
        return {};
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::string expected() { return "a sequence"; }
    static Shape shape() { return {Shape::Kind::List, {Codec<T>::shape()}}; }
    static Value write(const std::vector<T>& list) {
        Value array = Value::array();
        for (const T& element : list) array.push_back(Codec<T>::write(element));
        return array;
    }
    static void append(std::string& out, const std::vector<T>& list) {
        out += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) out += ',';
            Codec<T>::append(out, list[i]);
        }
        out += ']';
    }
    static Status read(const Value& value, std::vector<T>& out) {
        if (!value.is_array()) return std::unexpected(invalid_type(value, expected()));
        std::vector<T> list;
        list.reserve(value.size());
        for (const Value& element : value) {
            T item{};
            if (auto status = Codec<T>::read(element, item); !status) return status;
            list.push_back(std::move(item));
        }
        out = std::move(list);
        return {};
    }
};

// A pair is written as a two-element array, first then second.
template <class A, class B>
struct Codec<std::pair<A, B>> {
    static std::string expected() { return "a tuple of size 2"; }
    static Shape shape() { return {Shape::Kind::Pair, {Codec<A>::shape(), Codec<B>::shape()}}; }
    static Value write(const std::pair<A, B>& pair) {
        Value array = Value::array();
        array.push_back(Codec<A>::write(pair.first));
        array.push_back(Codec<B>::write(pair.second));
        return array;
    }
    static void append(std::string& out, const std::pair<A, B>& pair) {
        out += '[';
        Codec<A>::append(out, pair.first);
        out += ',';
        Codec<B>::append(out, pair.second);
        out += ']';
    }
    static Status read(const Value& value, std::pair<A, B>& out) {
        if (!value.is_array()) return std::unexpected(invalid_type(value, expected()));
        if (value.size() != 2) {
            return std::unexpected("invalid length " + std::to_string(value.size()) +
                                   ", expected " + expected());
        }
        std::pair<A, B> pair{};
        if (auto status = Codec<A>::read(value[0], pair.first); !status) return status;
        if (auto status = Codec<B>::read(value[1], pair.second); !status) return status;
        out = std::move(pair);
        return {};
    }
};

template <class M>
concept TextKeyedMap = std::same_as<typename M::key_type, std::string> && requires(M map) {
    typename M::mapped_type;
    map.insert_or_assign(std::string(), typename M::mapped_type{});
};

// A map keyed by text (std::map, std::unordered_map) is a JSON object with one member per key,
// written in the map's iteration order (byte order for a std::map). Reading takes every member in
// the order written, so a key given twice keeps its last value; each value must read, the
// overwritten ones included.
template <TextKeyedMap M>
struct Codec<M> {
    using Mapped = typename M::mapped_type;
    static std::string expected() { return "a map"; }
    static Shape shape() { return {Shape::Kind::Map, {Codec<Mapped>::shape()}}; }
    static Value write(const M& map) {
        Value object = Value::object();
        for (const auto& [key, mapped] : map)
            append_member(object, writable_text(key), Codec<Mapped>::write(mapped));
        return object;
    }
    static void append(std::string& out, const M& map) {
        out += '{';
        bool first = true;
        for (const auto& [key, mapped] : map) {
            if (!first) out += ',';
            first = false;
            append_string(out, key);
            out += ':';
            Codec<Mapped>::append(out, mapped);
        }
        out += '}';
    }
    static Status read(const Value& value, M& out) {
        if (!value.is_object()) return std::unexpected(invalid_type(value, expected()));
        M map;
        for (const auto& [key, member] : value.get_ref<const Value::object_t&>()) {
            Mapped mapped{};
            if (auto status = Codec<Mapped>::read(member, mapped); !status) return status;
            map.insert_or_assign(key, std::move(mapped));
        }
        out = std::move(map);
        return {};
    }
};

// The exact "unknown variant" text for `names`.
template <class E>
std::string unknown_variant(std::string_view text, const EnumNames<E>& names) {
    std::string message = "unknown variant `" + std::string(text) + "`, expected one of ";
    bool first = true;
    for (const auto& accepted : names.accepted) {
        if (!first) message += ", ";
        first = false;
        message += "`" + std::string(accepted.first) + "`";
    }
    return message;
}

template <NamedEnum E>
struct Codec<E> {
    static const EnumNames<E>& names() { return json_enum_names(Tag<E>{}); }
    static std::string expected() { return "enum " + std::string(names().type_name); }
    static Shape shape() {
        return {Shape::Kind::Enum, std::string(names().type_name),
                std::vector<std::string>(names().written.begin(), names().written.end())};
    }
    static Value write(E value) { return Value(names().written[static_cast<std::size_t>(value)]); }
    static void append(std::string& out, E value) {
        append_string(out, names().written[static_cast<std::size_t>(value)]);
    }
    static Status read(const Value& value, E& out) {
        if (!value.is_string()) return std::unexpected(invalid_type(value, expected()));
        const auto& text = value.get_ref<const std::string&>();
        for (const auto& [name, accepted] : names().accepted) {
            if (name == text) {
                out = accepted;
                return {};
            }
        }
        return std::unexpected(unknown_variant(text, names()));
    }
};

template <TabledRecord R>
struct Codec<R> {
    static const Table<R>& table() { return json_table(Tag<R>{}); }
    static std::string expected() { return table().description(); }
    static Shape shape() { return {Shape::Kind::Record, table().name()}; }
    static Value write(const R& record) { return table().write(record); }
    static void append(std::string& out, const R& record) { table().append(out, record); }
    static Status read(const Value& value, R& out) { return table().read(value, out); }
};

// One field of a record: its key, its rules, and how its member is written and read.
template <class R>
struct Field {
    std::string key;
    Rules rules;
    // What the member's value looks like in JSON.
    Shape (*shape)() = nullptr;
    // Adds the member to `object` unless the rules leave it out.
    std::function<void(const R&, Value& object)> write;
    // Appends `,"key":value` to a compact object's text unless the rules leave the member out;
    // the comma only when `first` is false, which it then becomes.
    std::function<void(const R&, std::string& out, bool& first)> append;
    std::function<Status(const Value&, R&)> read;
};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// The field `key` for `member`, read and written by the member type's codec.
template <class R, class T>
Field<R> field(std::string key, T R::*member, Rules rules = kRequired) {
    Field<R> result;
    result.key = key;
    result.rules = rules;
    result.shape = &Codec<T>::shape;
    result.write = [key, member, rules](const R& record, Value& object) {
        if constexpr (kIsOptional<T>) {
            if (rules.leave_out_none && !(record.*member)) return;
        }
        object[key] = Codec<T>::write(record.*member);
    };
    std::string key_text;
    append_string(key_text, key);
    key_text += ':';
    result.append = [key_text = std::move(key_text), member, rules](const R& record,
                                                                    std::string& out, bool& first) {
        if constexpr (kIsOptional<T>) {
            if (rules.leave_out_none && !(record.*member)) return;
        }
        if (!first) out += ',';
        first = false;
        out += key_text;
        Codec<T>::append(out, record.*member);
    };
    result.read = [member](const Value& value, R& record) {
        return Codec<T>::read(value, record.*member);
    };
    return result;
}

// A record's field table. Build one per record, once (a function-local static that is never
// destroyed, as above).
template <class R>
class Table {
  public:
    // `name` is the record's name as error texts give it ("ScanItem": "struct ScanItem").
    Table(std::string_view name, std::vector<Field<R>> fields,
          ArrayForm array_form = ArrayForm::Rejected)
        : name_(name),
          description_("struct " + std::string(name)),
          fields_(std::move(fields)),
          array_form_(array_form) {}

    // The record's name ("ScanItem").
    const std::string& name() const { return name_; }

    // "struct Name", as invalid-type messages name the record.
    const std::string& description() const { return description_; }

    // The fields in table order, the order they are written in.
    std::span<const Field<R>> fields() const { return fields_; }

    // The record as a JSON object, keys in table order.
    Value write(const R& record) const {
        Value object = Value::object();
        for (const Field<R>& field : fields_) field.write(record, object);
        return object;
    }

    // Appends the record's compact text to `out`: what `dump(write(record))` gives.
    void append(std::string& out, const R& record) const {
        out += '{';
        bool first = true;
        for (const Field<R>& field : fields_) field.append(record, out, first);
        out += '}';
    }

    // Reads the record from `value` into `out`; on an error `out` is left untouched.
    Status read(const Value& value, R& out) const {
        if (value.is_object()) return read_object(value, out);
        if (value.is_array() && array_form_ == ArrayForm::Accepted) return read_array(value, out);
        return std::unexpected(invalid_type(value, description_));
    }

  private:
    Status read_object(const Value& object, R& out) const {
        R record{};
        std::vector<bool> seen(fields_.size(), false);
        if (auto repeated = repeated_key(object)) {
            return std::unexpected("duplicate field `" + *repeated + "`");
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            // An undeclared key is skipped whatever its value.
            const std::size_t index = find(it.key());
            if (index == fields_.size()) continue;
            seen[index] = true;
            if (auto status = fields_[index].read(it.value(), record); !status) return status;
        }
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (!seen[i] && fields_[i].rules.required) {
                return std::unexpected("missing field `" + fields_[i].key + "`");
            }
        }
        out = std::move(record);
        return {};
    }

    Status read_array(const Value& array, R& out) const {
        if (array.size() > fields_.size()) return std::unexpected(invalid_length(array.size()));
        R record{};
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (i < array.size()) {
                if (auto status = fields_[i].read(array[i], record); !status) return status;
            } else if (fields_[i].rules.required) {
                return std::unexpected(invalid_length(array.size()));
            }
        }
        out = std::move(record);
        return {};
    }

    std::string invalid_length(std::size_t length) const {
        return "invalid length " + std::to_string(length) + ", expected " + description_ +
               " with " + std::to_string(fields_.size()) + " elements";
    }

    std::size_t find(std::string_view key) const {
        std::size_t i = 0;
        while (i < fields_.size() && fields_[i].key != key) ++i;
        return i;
    }

    std::string name_;
    std::string description_;
    std::vector<Field<R>> fields_;
    ArrayForm array_form_;
};

// `value` as a JSON value, by its codec.
template <class T>
Value to_value(const T& value) {
    return Codec<T>::write(value);
}

// `value` as JSON text in `layout`. Never throws.
template <class T>
std::string write(const T& value, Layout layout = Layout::Compact) {
    if (layout == Layout::Pretty) return dump(Codec<T>::write(value), layout);
    std::string out;
    Codec<T>::append(out, value);
    return out;
}

// `values` as a JSON array in `layout`, in their order.
template <class T>
std::string write_list(std::span<const T> values, Layout layout = Layout::Compact) {
    if (layout == Layout::Compact) {
        std::string out = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) out += ',';
            Codec<T>::append(out, values[i]);
        }
        return out + "]";
    }
    Value array = Value::array();
    for (const T& value : values) array.push_back(Codec<T>::write(value));
    return dump(array, layout);
}

// Reads a T from an already-parsed value.
template <class T>
std::expected<T, std::string> read(const Value& value) {
    T out{};
    if (auto status = Codec<T>::read(value, out); !status) return std::unexpected(status.error());
    return out;
}

// Reads a T from JSON text: parsed strictly (`parse`), then read as from a value.
template <class T>
std::expected<T, std::string> read_text(std::string_view text) {
    auto value = parse(text);
    if (!value) return std::unexpected(std::move(value.error()));
    return read<T>(*value);
}

}  // namespace brindle::json
