// brindle-bench walk-index N: saves an index of N directory records, then loads it in a child
// process started for it, so that the load meets a fresh heap and cold caches of its own, as at
// the application's start. brindle-bench walk-index-load FILE: that child's part.
// brindle-bench walk-index-lookup N: the lookups a walk makes in an index of N records, in the
// records' own order and in a shuffled one, and the re-recording of unchanged directories.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "command.hpp"
#include "json/strict.hpp"
#include "platform/process.hpp"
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

walk_index::DirMeta record_meta(std::uint64_t i) {
    walk_index::DirMeta meta{1700000000 + static_cast<std::int64_t>(i % 86400), std::nullopt};
    if (i % 2 == 0) meta.size = 4096 + i * 17;
    return meta;
}

Walk record_walk(std::uint64_t i, std::uint64_t n) {
    return i < n / 2 ? Walk::DevCache : Walk::LargeFiles;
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
        for (std::uint64_t i = 0; i < n; ++i)
            index.set_record(record_walk(i, n), record_path(i), record_meta(i));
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

    platform::ProcessRequest request;
    request.program = fs::read_symlink("/proc/self/exe", ec).native();
    request.args = {"walk-index-load", file.native()};
    auto child = platform::run_process(request);
    fs::remove_all(*dir);
    if (!child) return fail("load: " + child.error());
    if (child->exit_code != 0) return fail("load: " + child->stderr_text());
    auto loaded = json::parse(child->stdout_text());
    if (!loaded || !loaded->is_object()) return fail("load: unexpected output");
    const auto records = (*loaded)["records"].get<std::uint64_t>();
    if (records != n)
        return fail("load: " + std::to_string(records) + " of " + std::to_string(n) + " records");

    json::Value out = json::Value::object();
    out["save_seconds"] = save_seconds;
    out["load_seconds"] = (*loaded)["load_seconds"];
    out["file_bytes"] = file_bytes;
    out["save_peak_rss_kb"] = platform::peak_rss_kb();
    out["load_peak_rss_kb"] = (*loaded)["peak_rss_kb"];
    return succeed(json::dump(out));
}

int run_walk_index_load(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench walk-index-load FILE");
    const fs::path file{std::string(args[0])};
    const auto start = std::chrono::steady_clock::now();
    const walk_index::WalkIndex loaded = walk_index::load_from(file);
    const double load_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    json::Value out = json::Value::object();
    out["load_seconds"] = load_seconds;
    out["records"] = loaded.dirs(Walk::DevCache).size() + loaded.dirs(Walk::LargeFiles).size();
    out["peak_rss_kb"] = platform::peak_rss_kb();
    return succeed(json::dump(out));
}

double nanoseconds_per(std::chrono::steady_clock::time_point start, std::uint64_t calls) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() /
           static_cast<double>(std::max<std::uint64_t>(calls, 1));
}

int run_walk_index_lookup(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench walk-index-lookup N");
    const auto count = parse_count("N", args[0]);
    if (!count) return fail(count.error());
    const std::uint64_t n = *count;
    std::vector<std::string> paths;
    paths.reserve(n);
    walk_index::WalkIndex index;
    for (std::uint64_t i = 0; i < n; ++i) {
        paths.push_back(record_path(i));
        index.set_record(record_walk(i, n), paths.back(), record_meta(i));
    }
    std::vector<std::uint64_t> shuffled(n);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(12));

    // What a walk asks of each directory it passes: unchanged since its record, and its size.
    std::uint64_t unchanged = 0;
    std::uint64_t size_sum = 0;
    auto ask = [&](std::uint64_t i) {
        const Walk walk = record_walk(i, n);
        const auto meta = record_meta(i);
        if (index.dir_unchanged_mtime(walk, paths[i], meta.mtime)) ++unchanged;
        size_sum += index.cached_size(walk, paths[i]).value_or(0);
    };
    auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < n; ++i) ask(i);
    const double in_order_ns = nanoseconds_per(start, n);
    start = std::chrono::steady_clock::now();
    for (const std::uint64_t i : shuffled) ask(i);
    const double shuffled_ns = nanoseconds_per(start, n);
    start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto meta = record_meta(i);
        index.record_dir_mtime(record_walk(i, n), paths[i], meta.mtime, std::nullopt);
    }
    const double record_ns = nanoseconds_per(start, n);
    if (unchanged != 2 * n) return fail("lookup: records not found");

    json::Value out = json::Value::object();
    out["lookup_in_order_ns"] = in_order_ns;
    out["lookup_shuffled_ns"] = shuffled_ns;
    out["record_unchanged_ns"] = record_ns;
    out["size_sum"] = size_sum;
    return succeed(json::dump(out));
}

}  // namespace

BRINDLE_BENCH_COMMAND("walk-index", "walk-index N", run_walk_index);
BRINDLE_BENCH_COMMAND("walk-index-load", "walk-index-load FILE", run_walk_index_load);
BRINDLE_BENCH_COMMAND("walk-index-lookup", "walk-index-lookup N", run_walk_index_lookup);

}  // namespace brindle::bench
