/*
 * Turns a built interface folder into a list of Brotli-compressed assets sorted by key, plus hash
 * strings for the scripts its start page loads. From that list it builds either an in-memory
 * AssetTable or a generated C++ source and a byte blob. pack_dist walks the tree and compresses
 * each regular file, then decodes index.html again to find the scripts it loads and hashes each
 * script's decoded bytes. table_source and blob_of must be given the same PackedDist: the source's
 * offsets are running sums of compressed sizes, taken in the same order that blob_of concatenates
 * them.
 */
#include "manifest/pack.hpp"

#include <brotli/encode.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "platform/dir_walker.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "text/base64.hpp"

namespace brindle::manifest::pack {
namespace {

// Inputs above this many bytes are compressed at quality 9 instead of the top quality.
constexpr std::uint64_t kLargeAsset = 1'000'000;

// Lower-cases byte by byte without changing the length, so an index found in the lowered copy also
// holds in the original text; attribute_value and script_keys rely on this.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A C++ string literal of any bytes: every byte that is not a plain letter, digit or one of a
// few safe marks becomes a three-digit octal escape, so no name can end the literal early.
std::string literal(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '.' || c == '-' || c == '_' || c == '+') {
            out += c;
        } else {
            // Always three octal digits, so a digit that follows cannot join the escape. For
            // example, a space (32) gives 32>>6 = 0, (32>>3)&7 = 4 and 32&7 = 0, so it is written
            // as \040.
            const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                   static_cast<char>('0' + ((byte >> 3) & 7)),
                                   static_cast<char>('0' + (byte & 7))};
            out.append(digits, sizeof digits);
        }
    }
    return out + "\"";
}

// The path as one double-quoted assembler string.
std::string asm_string(std::string_view text) {
    // The result lands inside a C++ string literal of the generated source, so each mark is
    // escaped twice. The outer quotes are written as \" so that the assembler sees plain quotes. A
    // quote or backslash in the path gets three backslashes in front: a path a"b becomes a\\\"b in
    // the generated text, the C++ literal turns that into a\"b, and the assembler reads a"b.
    std::string out = "\\\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += "\\\\\\";
        out += c;
    }
    return out + "\\\"";
}

// Searches the lower-cased tag, so `name` must itself be lower case. A match counts only when
// whitespace precedes it and, after optional spaces, an '=' follows. The value runs to the
// matching quote, or, when unquoted, to whitespace or '>'. The returned view points into `tag` and
// keeps its case. For `<script type="module" src='./a.js'` the result is ./a.js. The result is
// empty when there is no match, nothing follows '=', or a quote is never closed.
std::string_view attribute_value(std::string_view tag, std::string_view name) {
    std::size_t at = 0;
    const std::string lowered = lower(tag);
    while ((at = lowered.find(name, at)) != std::string::npos) {
        const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(lowered[at - 1]));
        std::size_t pos = at + name.size();
        while (pos < tag.size() && std::isspace(static_cast<unsigned char>(tag[pos]))) ++pos;
        if (!starts || pos >= tag.size() || tag[pos] != '=') {
            // Skips this occurrence and goes on searching, e.g. past "data-src=" (preceded by '-')
            // or a bare "src" with no '='.
            at += name.size();
            continue;
        }
        ++pos;
        while (pos < tag.size() && std::isspace(static_cast<unsigned char>(tag[pos]))) ++pos;
        if (pos >= tag.size()) return {};
        if (tag[pos] == '"' || tag[pos] == '\'') {
            const char quote = tag[pos];
            const std::size_t end = tag.find(quote, pos + 1);
            if (end == std::string_view::npos) return {};
            return tag.substr(pos + 1, end - pos - 1);
        }
        std::size_t end = pos;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) &&
               tag[end] != '>')
            ++end;
        return tag.substr(pos, end - pos);
    }
    return {};
}

}  // namespace

std::string_view mime_type_for(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    // rfind takes the last dot, so "app.min.JS" yields ".js" and maps to text/javascript. A name
    // with no dot gives an empty extension and falls through to the octet-stream default.
    const std::string extension = dot == std::string_view::npos ? "" : lower(file_name.substr(dot));
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".md", "text/markdown"},
        {".mp4", "video/mp4"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".ico", "image/x-icon"},
    }};
    for (const auto& [ext, type] : kTypes)
        if (ext == extension) return type;
    return "application/octet-stream";
}

std::string compress(std::string_view bytes) {
    const int quality = bytes.size() > kLargeAsset ? 9 : BROTLI_MAX_QUALITY;
    // The buffer is sized to the encoder's worst-case bound, so a single call always has room.
    // `size` goes in as the capacity and comes back as the number of bytes written.
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    // The bound is 0 only for inputs too large to bound; the encoder then reports failure.
    if (out.empty()) out.resize(size = 16);
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return {};
    out.resize(size);
    return out;
}

// Hashes the raw bytes and writes the digest in the single-quoted form of a
// Content-Security-Policy hash source.
std::string script_hash(std::string_view bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return "'sha256-" +
           text::base64_encode({reinterpret_cast<const char*>(digest.data()), digest.size()}) + "'";
}

// Finds each "<script" in the lowered page and treats the text up to the next '>' as the tag,
// stopping at the first tag that has no '>'. The tag is taken from the original page, so the src
// value keeps its case. Empty sources, protocol-relative "//" sources and any source containing
// ':' (a scheme) are skipped. For example, ./assets/a.js becomes assets/a.js and then
// /assets/a.js. Repeated keys are kept once, in the order they first appear.
std::vector<std::string> script_keys(std::string_view index_html) {
    std::vector<std::string> keys;
    const std::string lowered = lower(index_html);
    std::size_t at = 0;
    while ((at = lowered.find("<script", at)) != std::string::npos) {
        const std::size_t end = lowered.find('>', at);
        if (end == std::string::npos) break;
        std::string_view src = attribute_value(index_html.substr(at, end - at), "src");
        at = end;
        if (src.empty() || src.starts_with("//") || src.find(':') != std::string_view::npos)
            continue;
        if (src.starts_with("./")) src.remove_prefix(2);
        std::string key = src.starts_with('/') ? std::string(src) : "/" + std::string(src);
        if (std::ranges::find(keys, key) == keys.end()) keys.push_back(std::move(key));
    }
    return keys;
}

std::expected<PackedDist, std::string> pack_dist(const std::filesystem::path& dist) {
    PackedDist packed;
    std::string failure;
    // Each walked path is assumed to begin with `dist` as given, so cutting this many characters
    // leaves the part below the folder.
    const std::size_t root_length = dist.native().size();
    platform::walk_tree(dist, [&](const platform::WalkEntry& entry, platform::DirWalker&) {
        if (entry.kind == platform::EntryKind::Unreadable) {
            failure =
                "asset dir: " + std::string(entry.path) + ": " + platform::error_text(entry.error);
            // The first unreadable entry stops the whole walk; its message becomes the error.
            return platform::WalkAction::Stop;
        }
        if (entry.kind != platform::EntryKind::File) return platform::WalkAction::Continue;
        std::string relative(entry.path.substr(root_length));
        while (relative.starts_with("//")) relative.erase(0, 1);
        if (!relative.starts_with('/')) relative.insert(0, "/");
        auto bytes = platform::read_file(std::string(entry.path));
        if (!bytes) {
            failure = "asset dir: " + std::string(entry.path) + ": " + bytes.error();
            return platform::WalkAction::Stop;
        }
        packed.assets.push_back(
            {relative, std::string(mime_type_for(entry.name)), bytes->size(), compress(*bytes)});
        return platform::WalkAction::Continue;
    });
    if (!failure.empty()) return std::unexpected(failure);
    // Sorting by key lets by_key binary-search, and it fixes the order of the blob and the
    // generated rows.
    std::ranges::sort(packed.assets, {}, &PackedAsset::key);
    const auto by_key = [&](std::string_view key) -> const PackedAsset* {
        auto found = std::ranges::lower_bound(packed.assets, key, {}, &PackedAsset::key);
        return found != packed.assets.end() && found->key == key ? &*found : nullptr;
    };
    const PackedAsset* index = by_key("/index.html");
    if (index == nullptr) return std::unexpected(std::string("asset dir: no index.html"));
    // The raw bytes were not kept, so the page is decoded back from its compressed copy. A decode
    // failure is reported as a compression failure.
    const auto page = brotli_decode(index->compressed, index->decoded_size);
    if (!page) return std::unexpected(std::string("asset dir: index.html does not compress"));
    // Any script the page loads but the folder lacks fails the whole pack. The hashes follow the
    // order of script_keys.
    for (const std::string& key : script_keys(*page)) {
        const PackedAsset* script = by_key(key);
        if (script == nullptr)
            return std::unexpected("asset dir: " + key + " is not in the folder");
        const auto source = brotli_decode(script->compressed, script->decoded_size);
        if (!source) return std::unexpected("asset dir: " + key + " does not compress");
        packed.script_hashes.push_back(script_hash(*source));
    }
    return packed;
}

AssetTable table_of(PackedDist packed) {
    // The packed data moves into shared storage, which is handed to the table together with the
    // entries built from its strings. Whatever the entries point at therefore lives as long as the
    // table.
    auto storage = std::make_shared<PackedDist>(std::move(packed));
    std::vector<AssetEntry> entries;
    for (const PackedAsset& asset : storage->assets)
        entries.push_back({asset.key, asset.mime_type, asset.decoded_size, asset.compressed});
    return AssetTable(std::move(entries), storage->script_hashes, storage);
}

std::string blob_of(const PackedDist& packed) {
    std::string blob;
    // Concatenates in the sorted asset order, with no separators; the row offsets in table_source
    // assume this order.
    for (const PackedAsset& asset : packed.assets) blob += asset.compressed;
    return blob;
}

std::string table_source(const PackedDist& packed, const std::filesystem::path& blob_path) {
    std::string out =
        "// Generated by brindle-embed-assets at build time; not to be edited.\n"
        "#include <cstdint>\n\n#include \"manifest/embedded.hpp\"\n\n";
    // The compressed bytes go in through the assembler, which reads a file of any size
    // quickly, where an array initialiser of millions of numbers would crawl through the
    // compiler.
    out += "asm(\".pushsection .rodata.brindle_assets,\\\"a\\\",@progbits\\n\"\n";
    out += "    \".globl brindle_embedded_asset_blob\\n\"\n";
    // The symbol is global so the C++ declaration below can reach it, but hidden so it is not
    // exported from the built binary.
    out += "    \".hidden brindle_embedded_asset_blob\\n\"\n";
    out += "    \"brindle_embedded_asset_blob:\\n\"\n";
    out += "    \".incbin " + asm_string(blob_path.native()) + "\\n\"\n";
    // Adds one zero byte after the blob; no row offset or size counts it.
    out += "    \".byte 0\\n\"\n";
    out += "    \".popsection\\n\");\n\n";
    out += "extern \"C\" const char brindle_embedded_asset_blob[];\n\n";
    out += "namespace brindle::manifest {\nnamespace {\n\n";
    out +=
        "struct Row {\n    const char* key;\n    const char* mime_type;\n"
        "    std::uint64_t decoded_size;\n    std::uint64_t offset;\n"
        "    std::uint64_t compressed_size;\n};\n\n";
    out += "const Row kRows[] = {\n";
    // A running sum of compressed sizes. For sizes 120 and 45, the rows get offsets 0 and 120.
    std::uint64_t offset = 0;
    for (const PackedAsset& asset : packed.assets) {
        out += "    {" + literal(asset.key) + ", " + literal(asset.mime_type) + ", " +
               std::to_string(asset.decoded_size) + "u, " + std::to_string(offset) + "u, " +
               std::to_string(asset.compressed.size()) + "u},\n";
        offset += asset.compressed.size();
    }
    // A C++ array cannot be empty, so with no assets a single row with an empty key is written.
    // The generated loop skips it, and real keys always start with '/', so they are never empty.
    if (packed.assets.empty()) out += "    {\"\", \"\", 0u, 0u, 0u},\n";
    out += "};\n\n}  // namespace\n\n";
    out += "const AssetTable& embedded_assets() {\n";
    // A function-local static, so the table is built once, on the first call.
    out += "    static const AssetTable table = [] {\n";
    out += "        std::vector<AssetEntry> entries;\n";
    out += "        for (const Row& row : kRows) {\n";
    out += "            if (*row.key == '\\0') continue;\n";
    out += "            entries.push_back({row.key, row.mime_type, row.decoded_size,\n";
    out += "                               {brindle_embedded_asset_blob + row.offset,\n";
    out += "                                row.compressed_size}});\n";
    out += "        }\n";
    out += "        return AssetTable(std::move(entries), {\n";
    // The script hashes are written as escaped literals, in pack order.
    for (const std::string& hash : packed.script_hashes)
        out += "            " + literal(hash) + ",\n";
    out += "        });\n    }();\n    return table;\n}\n\n}  // namespace brindle::manifest\n";
    return out;
}

}  // namespace brindle::manifest::pack
