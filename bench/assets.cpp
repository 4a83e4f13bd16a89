// brindle-bench assets: the embedded asset table, as the window will be served from it.

#include "command.hpp"
#include "json/strict.hpp"
#include "manifest/embedded.hpp"

namespace brindle::bench {
namespace {

// Takes no arguments; any word fails with the usage text. Builds one object with "assets", one row
// per table entry in table order, and "scriptHashes", the table's hashes in order.
int run_assets(std::span<const std::string_view> args) {
    if (!args.empty()) return fail("usage: brindle-bench assets");
    const manifest::AssetTable& table = manifest::embedded_assets();
    json::Value assets = json::Value::array();
    for (const manifest::AssetEntry& entry : table.entries()) {
        json::Value row = json::Value::object();
        row["key"] = entry.key;
        row["mimeType"] = entry.mime_type;
        // compressedBytes is the stored data's length and decodedBytes the size recorded in the
        // entry; neither is derived from the other.
        row["compressedBytes"] = entry.compressed.size();
        row["decodedBytes"] = entry.decoded_size;
        assets.push_back(std::move(row));
    }
    json::Value hashes = json::Value::array();
    for (const std::string& hash : table.script_hashes()) hashes.push_back(hash);
    json::Value out = json::Value::object();
    out["assets"] = std::move(assets);
    out["scriptHashes"] = std::move(hashes);
    return succeed(json::dump(out));
}

}  // namespace

BRINDLE_BENCH_COMMAND("assets", "assets", run_assets);

}  // namespace brindle::bench
