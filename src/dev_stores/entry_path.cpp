#include "dev_stores/entry_path.hpp"

#include <algorithm>

#include "paths/text.hpp"
#include "text/lossy.hpp"

namespace brindle::dev_stores {

std::string entry_path_string(std::string_view native) {
    std::string text = paths::path_text(native);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool entry_path_is_native(std::string_view native) {
    return native.find('\\') == std::string_view::npos && text::is_valid_utf8(native);
}

std::string_view entry_path_view(std::string_view native, std::string& storage) {
    if (entry_path_is_native(native)) return native;
    storage = entry_path_string(native);
    return storage;
}

}  // namespace brindle::dev_stores
