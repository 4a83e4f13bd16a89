/*
 * Tests the embedded asset table and the packer that builds such tables. embedded_assets is
 * checked file by file against the build's asset folder on disk. pack_dist packs a temporary
 * folder, table_of turns the result into an AssetTable, and get decodes an entry's compressed
 * bytes. Script hashes are checked against sha256sum run as a separate process, and mime types,
 * script references and packing errors each get their own cases.
 */
#include "manifest/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>

#include "manifest/embedded.hpp"
#include "manifest/pack.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "text/base64.hpp"

namespace brindle::manifest {
namespace {

namespace fs = std::filesystem;

// The hash of a file by coreutils, apart from the code under test.
std::string independent_script_hash(const fs::path& file) {
    // Any failure to start the process, or a nonzero exit, returns a string that can never equal a
    // real hash.
    auto run = platform::run_process({.program = "sha256sum", .args = {file.string()}});
    if (!run || run->exit_code != 0) return "sha256sum failed";
    // sha256sum prints 64 hex digits first. Each pair becomes one raw byte, so digest holds 32
    // bytes before base64.
    const std::string hex = run->stdout_bytes.substr(0, 64);
    std::string digest;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    // Wrapped in quotes with the sha256- prefix, in the form that script_hashes entries are
    // compared against.
    return "'sha256-" + text::base64_encode(digest) + "'";
}

// The script and stylesheet names as the page gives them.
std::vector<std::string> page_references(const std::string& html) {
    std::vector<std::string> out;
    // Captures the double-quoted value of every src or href attribute, in page order.
    // Single-quoted and unquoted values are not matched.
    const std::regex reference(R"re((?:src|href)="([^"]+)")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), reference);
         it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

std::string random_bytes(std::size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on every run; each 32-bit draw is truncated to a char.
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

TEST(EmbeddedAssets, EveryFileOfTheBuiltFolderDecodesToItsBytes) {
    const fs::path dist = BRINDLE_ASSET_DIST;
    const AssetTable& table = embedded_assets();
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // Keys are relative to the folder, with a leading slash and forward slashes on every
        // platform.
        const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
        auto bytes = table.get(key);
        ASSERT_TRUE(bytes) << key;
        EXPECT_EQ(*bytes, testing::read_text(entry.path())) << key;
    }
    // Equal counts mean the table holds no entry beyond the folder's regular files.
    EXPECT_EQ(table.entries().size(), files);
    // Lookups are exact: a missing leading slash, an added trailing slash or a change of case all
    // find nothing.
    EXPECT_EQ(table.get("/missing.html"), std::nullopt);
    EXPECT_EQ(table.get("index.html"), std::nullopt);
    EXPECT_EQ(table.get("/index.html/"), std::nullopt);
    EXPECT_EQ(table.get("/INDEX.HTML"), std::nullopt);
}

TEST(EmbeddedAssets, ThePagesReferencesAreThereAndTheScriptHashIsItsSha256) {
    const fs::path dist = BRINDLE_ASSET_DIST;
    const AssetTable& table = embedded_assets();
    auto page = table.get("/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(table.find("/index.html")->mime_type, "text/html");
    std::vector<std::string> hashes;
    for (std::string reference : page_references(*page)) {
        // Absolute URLs are skipped. Relative references get a leading slash so that they match
        // table keys.
        if (reference.find("://") != std::string::npos) continue;
        if (!reference.starts_with('/')) reference.insert(0, "/");
        const AssetEntry* entry = table.find(reference);
        ASSERT_NE(entry, nullptr) << reference;
        if (reference.ends_with(".js")) {
            EXPECT_EQ(entry->mime_type, "text/javascript");
            // Hashes are collected in page order, and that order must match the order of
            // script_hashes.
            hashes.push_back(independent_script_hash(dist / reference.substr(1)));
        }
        if (reference.ends_with(".css")) {
            EXPECT_EQ(entry->mime_type, "text/css");
        }
    }
    ASSERT_FALSE(hashes.empty());
    EXPECT_EQ(std::vector<std::string>(table.script_hashes().begin(), table.script_hashes().end()),
              hashes);
}

TEST(AssetPack, EveryFileOfAGeneratedFolderDecodesToItsExactBytes) {
    testing::TempDir dist;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", "<script type=\"module\" src=\"./assets/index-Ab12.js\"></script>"},
        {"assets/index-Ab12.js", "console.log('hi')\n"},
        {"assets/index-Cd34.css", "body{}"},
        {"empty.json", ""},
        {"release-notes/0.1.5.md", "# 0.1.5\n"},
        {"icon.png", random_bytes(4096, 1)},
        {"intro-video.mp4", random_bytes(1'200'000, 2)},  // above 1 MB: the faster quality
        {"odd \"name\"\n.svg", "<svg/>"},
    };
    for (const auto& [name, bytes] : files) testing::write_text(dist / name, bytes);
    // A symlink in the folder is not packed, so the entry count matches the regular files alone.
    fs::create_symlink("index.html", dist / "link.html");

    auto packed = pack::pack_dist(dist.path());
    ASSERT_TRUE(packed) << packed.error();
    const AssetTable table = pack::table_of(std::move(*packed));
    EXPECT_EQ(table.entries().size(), files.size());  // the link is not embedded
    for (const auto& [name, bytes] : files) {
        auto decoded = table.get("/" + name);
        ASSERT_TRUE(decoded) << name;
        EXPECT_EQ(*decoded, bytes) << name;
    }
    EXPECT_EQ(table.get("/link.html"), std::nullopt);
    ASSERT_EQ(table.script_hashes().size(), 1u);
    EXPECT_EQ(table.script_hashes()[0], independent_script_hash(dist / "assets/index-Ab12.js"));
}

TEST(AssetPack, MimeTypesByExtension) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"index.html", "text/html"},
        {"a.js", "text/javascript"},
        {"a.css", "text/css"},
        {"favicon.png", "image/png"},
        {"logo.webp", "image/webp"},
        {"0.1.5.md", "text/markdown"},
        {"intro.mp4", "video/mp4"},
        {"i.svg", "image/svg+xml"},
        {"m.json", "application/json"},
        {"UPPER.HTML", "text/html"},
        {"noext", "application/octet-stream"},
        {"a.wasm", "application/octet-stream"},
    };
    // Extensions match regardless of case, as UPPER.HTML shows. An unknown or absent extension
    // falls back to application/octet-stream.
    for (const auto& [name, type] : cases) EXPECT_EQ(pack::mime_type_for(name), type) << name;
}

TEST(AssetPack, AFolderWithoutAStartPageOrWithAMissingScriptIsAnError) {
    testing::TempDir dist;
    testing::write_text(dist / "a.css", "x");
    // Without index.html, packing fails before anything else is checked.
    auto no_page = pack::pack_dist(dist.path());
    ASSERT_FALSE(no_page);
    EXPECT_EQ(no_page.error(), "asset dir: no index.html");

    // An uppercase tag with a single-quoted src still counts as a script reference, and the key it
    // names must exist in the folder.
    testing::write_text(dist / "index.html", "<SCRIPT src='/assets/gone.js'></SCRIPT>");
    auto missing = pack::pack_dist(dist.path());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "asset dir: /assets/gone.js is not in the folder");
}

TEST(AssetPack, ScriptKeysOfAPage) {
    // Only local script src values count: absolute and protocol-relative URLs, inline scripts and
    // data-src are skipped. Unquoted values are read, relative paths gain a leading slash, and a
    // repeated script appears once.
    EXPECT_EQ(pack::script_keys(R"(<script type="module" crossorigin src="/assets/a.js"></script>
        <script src=assets/b.js></script><script>inline()</script>
        <script src="https://cdn.example/x.js"></script><script src="//cdn/y.js"></script>
        <script data-src="/no.js"></script><script src="/assets/a.js"></script>)"),
              (std::vector<std::string>{"/assets/a.js", "/assets/b.js"}));
}

TEST(AssetTable, BytesThatDoNotDecodeToTheirSizeYieldNothing) {
    const std::string compressed = pack::compress("hello");
    // Each entry gives its key, mime type, expected decoded size and compressed bytes. The second
    // argument is the script hash list, empty here.
    const AssetTable table({{"/a", "text/plain", 5, compressed},
                            {"/short", "text/plain", 4, compressed},
                            {"/long", "text/plain", 6, compressed},
                            {"/junk", "text/plain", 5, "not brotli"}},
                           {});
    EXPECT_EQ(table.get("/a"), "hello");
    // get yields bytes only when they decode to exactly the stated size. A size off by one in
    // either direction, or bytes that do not decode, yields nothing.
    EXPECT_EQ(table.get("/short"), std::nullopt);
    EXPECT_EQ(table.get("/long"), std::nullopt);
    EXPECT_EQ(table.get("/junk"), std::nullopt);
}

}  // namespace
}  // namespace brindle::manifest
