#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace brindle::platform::updater {

// A minisign public-key file: the comment line, the key line, the key's identifier (16
// upper-case hexadecimal digits, as minisign prints it) and the 32 bytes of the Ed25519 key.
struct PublicKey {
    std::string comment;
    std::string key_line;
    std::string key_id;
    std::string ed25519;
};

// Reads a public key in the updater's form: Base64 of "untrusted comment: ..." and a key line,
// each ending in a line feed; the key line is Base64 of "Ed", the 8-byte identifier and the key.
// Fails with "invalid updater public key: " and the reason.
std::expected<PublicKey, std::string> read_public_key(std::string_view base64_file);

// A minisign signature file (".minisig", four lines): the algorithm, "Ed" for a signature of
// the file itself or "ED" for one of its BLAKE2b-512 digest, the signing key's identifier, the
// signature, the trusted comment and the global signature over signature and trusted comment.
struct Signature {
    std::string algorithm;
    std::string key_id;
    std::string signature;
    std::string trusted_comment;
    std::string global_signature;
};

// Reads the text of a signature file. Fails with "invalid signature: " and the reason.
std::expected<Signature, std::string> read_signature(std::string_view text);

// Checks what can be checked without the file: the signature is by `key` and its trusted
// comment is the one that was signed. Fails with the reason.
std::expected<void, std::string> check_signer(const PublicKey& key, const Signature& signature);

// Verifies a file fed in pieces against a signature that passed `check_signer`. A signature of
// the file itself ("Ed") needs the whole file: it is kept until `finish`.
class Verifier {
  public:
    explicit Verifier(Signature signature);
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    void update(std::string_view piece);
    // Whether the file's signature verifies under `key`; fails with the reason.
    std::expected<void, std::string> finish(const PublicKey& key);

  private:
    Signature signature_;
    struct Digest;
    std::unique_ptr<Digest> digest_;
    std::string whole_;
};

}  // namespace brindle::platform::updater
