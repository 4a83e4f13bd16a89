#pragma once

#include <string>
#include <string_view>

#include "models/enums.hpp"

namespace brindle::dev_stores::ids {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits, in digest order.
std::string sha256_hex(std::string_view bytes);

// The stable identifier of a path under a store kind: `sha256_hex` of the kind's lower-case
// name, ":" and `path_text` (the text that keeps backslashes, `paths::path_text`). The same
// kind and path give the same identifier on every run and machine.
std::string stable_id(models::StoreKind kind, std::string_view path_text);

}  // namespace brindle::dev_stores::ids
