#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace brindle::text {

// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

// Decodes standard padded Base64; anything else (a bad character, a missing pad, a length that
// is not a multiple of four) is the error "invalid Base64".
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace brindle::text
