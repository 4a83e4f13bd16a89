/*
 * Wraps OpenSSL's whole-block Base64 routines; decoding checks the alphabet and padding itself
 * first, then trims the pad bytes OpenSSL counts as output.
 */
#include "text/base64.hpp"

#include <openssl/evp.h>

namespace brindle::text {

std::string base64_encode(std::string_view bytes) {
    // Each 3-byte group, a partial one included, takes four characters: 4 bytes give 4*((4+2)/3) =
    // 8.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
    const auto invalid = [] { return std::unexpected(std::string("invalid Base64")); };
    if (text.size() % 4 != 0) return invalid();
    // EVP_DecodeBlock skips surrounding blanks and ignores where padding sits; check both here.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/';
        // A '=' counts only in the last two places, and a first '=' must be followed by another:
        // "QQ==" passes, "Q=Q=" fails at its first '='.
        const bool pad =
            c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!letter && !pad) return invalid();
    }
    // EVP_DecodeBlock writes three bytes per four characters, pads included, so this buffer is
    // exact.
    std::string out(3 * (text.size() / 4), '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return invalid();
    std::size_t size = static_cast<std::size_t>(written);
    // Each trailing '=' decoded to a zero byte that is not data: "QQ==" gives 3 bytes, cut to 1.
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

}  // namespace brindle::text
