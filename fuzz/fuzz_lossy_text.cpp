// The lossy-text helper: its result is always valid UTF-8, valid input comes back unchanged, a
// second pass changes nothing, and its judgement of validity agrees with GLib's.

#include <cstddef>
#include <cstdint>

#include <glib.h>

#include "support.hpp"
#include "text/lossy.hpp"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::input(data, size);
    const bool valid = text::is_valid_utf8(bytes);
    // GLib refuses a NUL within the given length; the helper takes it as the character it is.
    if (bytes.find('\0') == std::string_view::npos) {
        fuzz::require(
            valid == static_cast<bool>(g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)),
            "validity as GLib judges it");
    }
    const std::string lossy = text::lossy_utf8(bytes);
    fuzz::require(text::is_valid_utf8(lossy), "the result is valid UTF-8");
    if (valid) fuzz::require(lossy == bytes, "valid text comes back unchanged");
    fuzz::require(text::lossy_utf8(lossy) == lossy, "a second pass changes nothing");
    return 0;
}
