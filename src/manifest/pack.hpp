#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/assets.hpp"

// Packing the interface's distribution directory into the asset table, at build time. The host
// tool brindle-embed-assets runs this and writes the generated sources; the tests run it on
// folders of their own.
namespace brindle::manifest::pack {

struct PackedAsset {
    std::string key;
    std::string mime_type;
    std::uint64_t decoded_size = 0;
    std::string compressed;
};

struct PackedDist {
    std::vector<PackedAsset> assets;  // sorted by key
    std::vector<std::string> script_hashes;
};

// The MIME type served for a file name, by its extension (lower-cased): html, js and mjs
// ("text/javascript"), css, png, webp, md, mp4, svg, json; "application/octet-stream" else.
std::string_view mime_type_for(std::string_view file_name);

// Brotli at quality 11, or 9 for files above 1,000,000 bytes.
std::string compress(std::string_view bytes);

// "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string script_hash(std::string_view bytes);

// The keys of the scripts `index_html` loads by a `src` attribute, resolved against "/" (so
// "./assets/a.js" and "assets/a.js" are "/assets/a.js"); addresses with a scheme or "//" are
// not ours and are skipped.
std::vector<std::string> script_keys(std::string_view index_html);

// Every regular file below `dist` (links and other kinds are skipped), compressed, with the
// hashes of the scripts that "/index.html" loads. Errors: "asset dir: " + the cause for an
// unreadable folder or file, "asset dir: no index.html" without a start page, "asset dir: " +
// key + " is not in the folder" for a script the page loads that is missing.
std::expected<PackedDist, std::string> pack_dist(const std::filesystem::path& dist);

// An asset table over a packed folder (it keeps its own copy).
AssetTable table_of(PackedDist packed);

// The generated C++ source defining `manifest::embedded_assets()` over `blob_path`, the file
// holding every asset's compressed bytes one after the other (`blob_of`).
std::string table_source(const PackedDist& packed, const std::filesystem::path& blob_path);
std::string blob_of(const PackedDist& packed);

}  // namespace brindle::manifest::pack
