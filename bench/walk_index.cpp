// brindle-bench walk-index N: saves an index of N directory records, then loads it in a child
// process started for it, so that the load meets a fresh heap and cold caches of its own, as at
// the application's start. brindle-bench walk-index-load FILE: that child's part.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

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

}  // namespace

BRINDLE_BENCH_COMMAND("walk-index", "walk-index N", run_walk_index);
BRINDLE_BENCH_COMMAND("walk-index-load", "walk-index-load FILE", run_walk_index_load);

}  // namespace brindle::bench
