#include "platform/env.hpp"

#include <cstdlib>

namespace brindle::platform {

std::optional<std::string> env_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace brindle::platform
