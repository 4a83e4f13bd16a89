#pragma once

#include <string>
#include <utility>
#include <vector>

namespace brindle::json {

// What a value looks like in JSON, as a field table knows it: enough to declare the same record
// in another language. Numbers of every width are one kind; JSON has one.
struct Shape {
    enum class Kind { Text, Boolean, Number, Nullable, List, Pair, Map, Enum, Record };

    // A text, boolean or number; or a nullable, list, pair or map of `parts`.
    Shape(Kind kind, std::vector<Shape> parts = {}) : kind(kind), parts(std::move(parts)) {}
    // An enumeration or a record.
    Shape(Kind kind, std::string name, std::vector<std::string> names = {})
        : kind(kind), name(std::move(name)), names(std::move(names)) {}

    Kind kind;
    // Enum and Record: the type's name.
    std::string name;
    // Enum: the names written, in the enumeration's order.
    std::vector<std::string> names;
    // Nullable, List and Map: the element's shape; Pair: the first's and the second's.
    std::vector<Shape> parts;
};

}  // namespace brindle::json
