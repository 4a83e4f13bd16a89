#include "dev_stores/entry_path.hpp"

#include <algorithm>

#include "paths/text.hpp"

namespace brindle::dev_stores {

std::string entry_path_string(std::string_view native) {
    std::string text = paths::path_text(native);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace brindle::dev_stores
