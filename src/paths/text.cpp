/*
 * Turns raw path bytes into UTF-8 text and last components, and compares paths as text, byte for
 * byte.
 */
#include "paths/text.hpp"

#include "paths/components.hpp"
#include "text/lossy.hpp"

namespace brindle::paths {

std::string path_text(std::string_view native) { return text::lossy_utf8(native); }

bool text_is_exact(std::string_view native) { return text::is_valid_utf8(native); }

std::string name_text(std::string_view native) {
    return text::lossy_utf8(last_component(native).value_or(native));
}

std::string name_or(std::string_view native, std::string_view fallback) {
    auto name = last_component(native);
    // Unlike name_text, invalid bytes are not replaced: the fallback is returned instead.
    if (!name || !text::is_valid_utf8(*name)) return std::string(fallback);
    return std::string(*name);
}

bool text_at_or_under(std::string_view path, std::string_view base) {
    // Size equality is tested first, so path[base.size()] is read only when path is longer than
    // base.
    return path.starts_with(base) && (path.size() == base.size() || path[base.size()] == '/');
}

// The size > 1 bound keeps "/" as it is.
std::string_view without_trailing_separators(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace brindle::paths
