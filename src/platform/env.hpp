#pragma once

#include <optional>
#include <string>

namespace brindle::platform {

// The value of the environment variable `name` as raw bytes, an empty value included; none when
// it is not set. Reads this process's environment and never changes it.
std::optional<std::string> env_value(const std::string& name);

}  // namespace brindle::platform
