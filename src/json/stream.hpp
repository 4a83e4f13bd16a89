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

// `value` as a JSON number with the fewest significant digits that read back as this 32-bit
// float, laid out as `dump` lays out numbers ("50.0", "0.125", "0.0001", "1e-05", "1.5e+20").
// `dump` cannot be used: it holds numbers as doubles and writes a double's digits
// (0.1f as 0.10000000149011612). A NaN or an infinity is "null", as `dump` writes them.
std::string float_text(float value);

}  // namespace brindle::json
