/*
 * Reads minisign public keys and signature files, then checks a downloaded file against them with
 * libsodium's Ed25519. read_public_key and read_signature turn text into PublicKey and Signature,
 * each with a hexadecimal key identifier. check_signer matches those identifiers and verifies the
 * global signature over the file signature and trusted comment. Verifier takes the file in pieces:
 * for algorithm "ED" it hashes them with BLAKE2b (crypto_generichash) and verifies the digest, and
 * for "Ed" it keeps the whole file in memory and verifies that. Every verification first runs
 * init_sodium, so libsodium is set up once per process.
 */
#include "platform/updater/minisign.hpp"

#include <sodium.h>

#include <mutex>
#include <vector>

#include "text/base64.hpp"

namespace brindle::platform::updater {
namespace {

// Both a key line and a signature line decode to two algorithm bytes, then eight key-identifier
// bytes, then the key or signature itself.
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

void init_sodium() {
    // call_once runs sodium_init at most once even when several threads verify at the same moment;
    // a failed init is ignored.
    static std::once_flag once;
    std::call_once(once, [] {
        // Fails only when the system has no source of randomness, which verifying never uses.
        if (sodium_init() < 0) return;
    });
}

// The 16 hexadecimal digits minisign prints for a key identifier (its bytes are little-endian).
std::string key_id_text(std::string_view id_bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Walks the bytes from last to first so the most significant prints first: bytes 01 02 03 04
    // 05 06 07 08 print as "0807060504030201".
    for (std::size_t i = id_bytes.size(); i-- > 0;) {
        const auto byte = static_cast<unsigned char>(id_bytes[i]);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// The lines of `text`, each without its line feed (and a carriage return before it); a last
// line feed ends the last line rather than starting an empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    // For example "a\r\nb\n" gives "a" and "b", "a\n\nb" gives "a", "" and "b", and empty text
    // gives no lines.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

bool verifies(std::string_view signature, std::string_view message, const PublicKey& key) {
    init_sodium();
    return crypto_sign_verify_detached(bytes(signature), bytes(message), message.size(),
                                       bytes(key.ed25519)) == 0;
}

}  // namespace

std::expected<PublicKey, std::string> read_public_key(std::string_view base64_file) {
    const auto invalid = [](std::string why) {
        return std::unexpected("invalid updater public key: " + why);
    };
    auto file = text::base64_decode(base64_file);
    if (!file) return invalid(file.error());
    // The decoded file must end with a line feed and hold exactly one other, so that it splits
    // into a comment line and a key line.
    const std::size_t first = file->find('\n');
    if (first == std::string::npos || file->empty() || file->back() != '\n')
        return invalid("not two lines");
    std::string comment = file->substr(0, first);
    // The length leaves out the final line feed: for "c\nK\n" (size 4, first 1) the key line is
    // the one byte "K".
    std::string key_line = file->substr(first + 1, file->size() - first - 2);
    if (key_line.find('\n') != std::string::npos) return invalid("not two lines");
    if (!comment.starts_with(kUntrusted)) return invalid("no comment line");
    auto key = text::base64_decode(key_line);
    if (!key) return invalid("key line: " + key.error());
    // A valid key decodes to 2 + 8 + 32 = 42 bytes beginning with "Ed"; the last 32 are the
    // Ed25519 key.
    if (key->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES ||
        !key->starts_with("Ed"))
        return invalid("not an Ed25519 key");
    return PublicKey{.comment = std::move(comment),
                     .key_line = std::move(key_line),
                     .key_id = key_id_text(std::string_view(*key).substr(2, kKeyIdBytes)),
                     .ed25519 = key->substr(kAlgorithmBytes + kKeyIdBytes)};
}

std::expected<Signature, std::string> read_signature(std::string_view text) {
    const auto invalid = [](std::string why) {
        return std::unexpected("invalid signature: " + why);
    };
    const std::vector<std::string_view> lines = lines_of(text);
    // Exactly four lines: untrusted comment, signature, trusted comment, global signature; a blank
    // line after the last line feed makes a fifth and fails.
    if (lines.size() != 4) return invalid("not four lines");
    if (!lines[0].starts_with(kUntrusted)) return invalid("no untrusted comment line");
    if (!lines[2].starts_with(kTrusted)) return invalid("no trusted comment line");
    auto line = text::base64_decode(lines[1]);
    if (!line) return invalid("signature line: " + line.error());
    if (line->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES)
        return invalid("signature line has the wrong length");
    const std::string algorithm = line->substr(0, kAlgorithmBytes);
    // "Ed" means the file itself is signed, while "ED" means its BLAKE2b digest is signed, which
    // Verifier hashes for.
    if (algorithm != "Ed" && algorithm != "ED")
        return invalid("unknown algorithm \"" + algorithm + "\"");
    auto global = text::base64_decode(lines[3]);
    if (!global) return invalid("global signature: " + global.error());
    if (global->size() != crypto_sign_BYTES)
        return invalid("global signature has the wrong length");
    return Signature{.algorithm = algorithm,
                     .key_id = key_id_text(std::string_view(*line).substr(2, kKeyIdBytes)),
                     .signature = line->substr(kAlgorithmBytes + kKeyIdBytes),
                     .trusted_comment = std::string(lines[2].substr(kTrusted.size())),
                     .global_signature = std::move(*global)};
}

std::expected<void, std::string> check_signer(const PublicKey& key, const Signature& signature) {
    if (signature.key_id != key.key_id) {
        return std::unexpected("signed with key " + signature.key_id + ", not the update key " +
                               key.key_id);
    }
    // The global signature covers the 64 signature bytes followed by the trusted comment's text,
    // so changing either one fails here.
    if (!verifies(signature.global_signature, signature.signature + signature.trusted_comment, key))
        return std::unexpected("the trusted comment's signature is not valid");
    return {};
}

struct Verifier::Digest {
    crypto_generichash_state state;
};

Verifier::Verifier(Signature signature) : signature_(std::move(signature)) {
    init_sodium();
    // digest_ stays null for "Ed", and update then appends every piece to whole_, holding the
    // entire file in memory until finish.
    if (signature_.algorithm == "ED") {
        digest_ = std::make_unique<Digest>();
        crypto_generichash_init(&digest_->state, nullptr, 0, crypto_generichash_BYTES_MAX);
    }
}

Verifier::~Verifier() = default;

void Verifier::update(std::string_view piece) {
    if (digest_ != nullptr) {
        crypto_generichash_update(&digest_->state, bytes(piece), piece.size());
    } else {
        whole_.append(piece);
    }
}

std::expected<void, std::string> Verifier::finish(const PublicKey& key) {
    // Checking the signer again here keeps the key identifier and trusted comment bound to the
    // file even when the caller skipped check_signer.
    if (auto signer = check_signer(key, signature_); !signer) return signer;
    std::string message;
    if (digest_ != nullptr) {
        // The digest is 64 bytes long (crypto_generichash_BYTES_MAX), the same length the hashing
        // was started with in the constructor.
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&digest_->state, reinterpret_cast<unsigned char*>(message.data()),
                                 message.size());
    } else {
        message = std::move(whole_);
    }
    if (!verifies(signature_.signature, message, key))
        return std::unexpected("the file's signature is not valid");
    return {};
}

}  // namespace brindle::platform::updater
