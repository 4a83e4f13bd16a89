#include "dev_stores/ids.hpp"

#include <openssl/sha.h>

#include <array>

namespace brindle::dev_stores::ids {

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0f]);
    }
    return text;
}

std::string stable_id(models::StoreKind kind, std::string_view path_text) {
    std::string input(models::name(kind));
    input += ':';
    input += path_text;
    return sha256_hex(input);
}

}  // namespace brindle::dev_stores::ids
