#include "json/stream.hpp"

#include <algorithm>

#include "json/strict.hpp"

namespace brindle::json {

void append_string(std::string& out, std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        out += dump(Value(writable_text(text)));
        return;
    }
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    out += text;
    out += '"';
}

}  // namespace brindle::json
