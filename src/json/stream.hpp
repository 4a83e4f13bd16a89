#pragma once

// Pieces for writers that stream a large document into a buffer instead of building a `Value`
// of it (a million-record index would cost several times its text in memory).

#include <string>
#include <string_view>

namespace brindle::json {

// Appends `text` to `out` as a JSON string literal, exactly as `dump` writes it: raw UTF-8,
// escapes where JSON needs them, invalid UTF-8 replaced. Plain printable ASCII, the common case
// for paths, is copied without going through a value.
void append_string(std::string& out, std::string_view text);

}  // namespace brindle::json
