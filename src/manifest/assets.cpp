#include "manifest/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace brindle::manifest {

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_hashes,
                       std::shared_ptr<const void> storage)
    : entries_(std::move(entries)),
      script_hashes_(std::move(script_hashes)),
      storage_(std::move(storage)) {
    std::ranges::sort(entries_, {}, &AssetEntry::key);
}

const AssetEntry* AssetTable::find(std::string_view key) const {
    auto found = std::ranges::lower_bound(entries_, key, {}, &AssetEntry::key);
    if (found == entries_.end() || found->key != key) return nullptr;
    return &*found;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = find(key);
    if (entry == nullptr) return std::nullopt;
    return brotli_decode(entry->compressed, entry->decoded_size);
}

std::optional<std::string> brotli_decode(std::string_view compressed, std::uint64_t decoded_size) {
    std::string out(decoded_size, '\0');
    std::size_t out_size = out.size();
    // One extra byte of room would let a longer stream show itself; the one-shot decoder already
    // fails when the output does not fit, so exact room is enough.
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()), &out_size,
        reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != decoded_size) return std::nullopt;
    return out;
}

}  // namespace brindle::manifest
