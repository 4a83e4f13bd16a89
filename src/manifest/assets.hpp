#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::manifest {

// One embedded file of the interface: its key ("/" and its path in the distribution
// directory), its MIME type, its size once decoded and its Brotli-compressed bytes.
struct AssetEntry {
    std::string_view key;
    std::string_view mime_type;
    std::uint64_t decoded_size = 0;
    std::string_view compressed;
};

// The embedded files, answered by exact key. Read-only and safe to share between threads.
class AssetTable {
  public:
    // `entries` in any order (the table sorts them; keys are unique); `storage` keeps alive what
    // the entries' views point into, when they do not point into the executable itself.
    AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_hashes,
               std::shared_ptr<const void> storage = nullptr);

    // The entry under exactly `key`, or none.
    const AssetEntry* find(std::string_view key) const;

    // The decoded bytes under exactly `key`; none for a key outside the table or bytes that do
    // not decode to the recorded size.
    std::optional<std::string> get(std::string_view key) const;

    // The entries, sorted by key.
    std::span<const AssetEntry> entries() const { return entries_; }

    // The hashes of the scripts the start page loads, in the form a content-security policy
    // names them: "'sha256-" + Base64(SHA-256(script)) + "'".
    std::span<const std::string> script_hashes() const { return script_hashes_; }

  private:
    std::vector<AssetEntry> entries_;
    std::vector<std::string> script_hashes_;
    std::shared_ptr<const void> storage_;
};

// Decodes a Brotli stream that must yield exactly `decoded_size` bytes.
std::optional<std::string> brotli_decode(std::string_view compressed, std::uint64_t decoded_size);

}  // namespace brindle::manifest
