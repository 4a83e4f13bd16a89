// brindle-bench walk-index N: saves and loads an index of N directory records.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "command.hpp"
#include "json/strict.hpp"
#include "platform/process_stats.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;
using walk_index::Walk;

// About 60 bytes, shaped like the paths of a developer's home.
std::string record_path(std::uint64_t i) {
    char text[96];
    std::snprintf(text, sizeof text, "/home/user/workspace/group%02u/project%04u/src/pkg%02u/d%07u",
                  static_cast<unsigned>(i % 100), static_cast<unsigned>((i / 100) % 10000),
                  static_cast<unsigned>((i / 7) % 100), static_cast<unsigned>(i % 10000000));
    return text;
}

std::expected<fs::path, std::string> make_data_dir() {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path dir =
            fs::temp_directory_path() / ("brindle-bench-walk-index-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(dir, ec)) return dir;
    }
    return std::unexpected(std::string("create data dir: no free name"));
}

int run_walk_index(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench walk-index N");
    const auto count = parse_count("N", args[0]);
    if (!count) return fail(count.error());
    const std::uint64_t n = *count;
    auto dir = make_data_dir();
    if (!dir) return fail(dir.error());
    const fs::path file = *dir / "walk-index.json";

    double save_seconds = 0;
    {
        walk_index::WalkIndex index;
        for (std::uint64_t i = 0; i < n; ++i) {
            walk_index::DirMeta meta{1700000000 + static_cast<std::int64_t>(i % 86400),
                                     std::nullopt};
            if (i % 2 == 0) meta.size = 4096 + i * 17;
            index.set_record(i < n / 2 ? Walk::DevCache : Walk::LargeFiles, record_path(i), meta);
        }
        index.add_completed_category(models::Category::DevCache);
        index.add_completed_category(models::Category::LargeFiles);
        const auto start = std::chrono::steady_clock::now();
        auto saved = index.save_to(file);
        save_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!saved) {
            fs::remove_all(*dir);
            return fail(saved.error());
        }
    }
    std::error_code ec;
    const auto file_bytes = fs::file_size(file, ec);

    const auto start = std::chrono::steady_clock::now();
    const walk_index::WalkIndex loaded = walk_index::load_from(file);
    const double load_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t records =
        loaded.dirs(Walk::DevCache).size() + loaded.dirs(Walk::LargeFiles).size();
    fs::remove_all(*dir);
    if (records != n)
        return fail("load: " + std::to_string(records) + " of " + std::to_string(n) + " records");

    json::Value out = json::Value::object();
    out["save_seconds"] = save_seconds;
    out["load_seconds"] = load_seconds;
    out["file_bytes"] = file_bytes;
    out["peak_rss_kb"] = platform::peak_rss_kb();
    return succeed(json::dump(out));
}

}  // namespace

BRINDLE_BENCH_COMMAND("walk-index", "walk-index N", run_walk_index);

}  // namespace brindle::bench
