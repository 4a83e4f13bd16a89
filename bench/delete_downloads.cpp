// brindle-bench delete-downloads FILES [ROUNDS]: the cost of taking only what the Downloads
// item's scan measured. In a home of its own (in the system's temporary folder), Downloads is a
// link to a folder elsewhere holding FILES files of 64 bytes in 40 folders; each round scans it
// (which records where the link led and when the measuring began), then deletes the item for
// good through the worker as a request does, once judging every entry by that measuring and once
// taking every entry as it is. Prints the medians in milliseconds, and the guard's own time (the
// place resolved, judged by identity and opened) in microseconds.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cleaner/path_checks.hpp"
#include "cleaner/permanent.hpp"
#include "command.hpp"
#include "events/sink.hpp"
#include "json/strict.hpp"
#include "platform/clock.hpp"
#include "platform/dir_walker.hpp"
#include "platform/file_stat.hpp"
#include "scanner/downloads.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kUsage[] = "usage: brindle-bench delete-downloads FILES [ROUNDS]";
constexpr std::uint64_t kFolders = 40;
constexpr std::size_t kFileBytes = 64;

class NullSink final : public events::EventSink {
  public:
    void emit(std::string_view, std::string_view) noexcept override {}
};

std::expected<fs::path, std::string> make_scratch() {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path dir = fs::temp_directory_path() /
                       ("brindle-bench-delete-downloads-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(dir, ec)) return dir;
    }
    return std::unexpected(std::string("create scratch folder: no free name"));
}

// FILES files in `kFolders` folders below `folder`.
std::expected<void, std::string> fill(const fs::path& folder, std::uint64_t files) {
    const std::string bytes(kFileBytes, 'x');
    std::error_code ec;
    for (std::uint64_t d = 0; d < kFolders; ++d)
        if (!fs::create_directories(folder / ("d" + std::to_string(d)), ec) && ec)
            return std::unexpected("create " + folder.string() + ": " + ec.message());
    for (std::uint64_t i = 0; i < files; ++i) {
        const fs::path file =
            folder / ("d" + std::to_string(i % kFolders)) / ("f" + std::to_string(i));
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) return std::unexpected("create " + file.string());
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (std::fclose(out) != 0 || !written) return std::unexpected("write " + file.string());
    }
    return {};
}

// The newest change time in the tree at `root`, itself included.
std::int64_t newest_change(const fs::path& root) {
    std::int64_t newest = 0;
    platform::walk_tree(root, [&](const platform::WalkEntry&, platform::DirWalker& walker) {
        if (auto st = walker.stat()) newest = std::max(newest, st->ctime_ns);
        return platform::WalkAction::Continue;
    });
    return newest;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int run_delete_downloads(std::span<const std::string_view> args) {
    if (args.empty() || args.size() > 2) return fail(kUsage);
    const auto files = parse_count("FILES", args[0]);
    if (!files) return fail(files.error());
    const auto rounds = args.size() == 2 ? parse_count("ROUNDS", args[1]) : std::uint64_t{5};
    if (!rounds) return fail(rounds.error());
    auto scratch = make_scratch();
    if (!scratch) return fail(scratch.error());
    const fs::path home = *scratch / "home";
    const fs::path folder = *scratch / "disk" / "Downloads";
    const fs::path downloads = home / "Downloads";
    std::error_code ec;
    fs::create_directories(home, ec);
    fs::create_directories(folder.parent_path(), ec);
    fs::create_directory_symlink(folder, downloads, ec);
    if (ec) return fail("link " + downloads.string() + ": " + ec.message());
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");

    std::vector<double> checked;
    std::vector<double> unchecked;
    std::vector<double> guard_us;
    std::uint64_t freed = 0;
    std::string error;
    const std::vector<std::string> paths{downloads.string()};
    for (std::uint64_t round = 0; round < *rounds && error.empty(); ++round) {
        for (bool judged : {true, false}) {
            if (auto filled = fill(folder, *files); !filled) {
                error = filled.error();
                break;
            }
            // The measuring begins after the newest change the filling made (a stamp can run
            // ahead of the clock's tick), so that no entry counts as changed since.
            const std::int64_t filled_at = newest_change(folder);
            while (platform::file_clock_unix_ns() <= filled_at) std::this_thread::yield();
            auto scanned = scanner::downloads::scan_downloads(home, std::nullopt);
            if (!scanned || scanned->empty()) {
                error = "the Downloads scan found nothing";
                break;
            }
            const auto measured_at = scanner::downloads::measured_at(scanned->front());
            const std::vector<std::optional<std::int64_t>> bounds{judged ? measured_at
                                                                         : std::nullopt};
            auto start = Clock::now();
            const auto targets = cleaner::checked_targets(paths, paths, bounds);
            guard_us.push_back(ms_since(start) * 1000);
            NullSink sink;
            start = Clock::now();
            const auto result =
                cleaner::permanent::delete_targets_permanently(targets, false, sink);
            (judged ? checked : unchecked).push_back(ms_since(start));
            if (!result.failed.empty()) {
                error = "delete: " + result.failed.front().second;
                break;
            }
            freed = result.bytes_freed;
        }
    }
    fs::remove_all(*scratch, ec);
    if (!error.empty()) return fail(error);
    json::Value out = json::Value::object();
    out["files"] = *files;
    out["rounds"] = *rounds;
    out["bytes_freed"] = freed;
    out["judged_ms"] = median(checked);
    out["taken_whole_ms"] = median(unchecked);
    out["guard_us"] = median(guard_us);
    return succeed(json::dump(out));
}

}  // namespace

BRINDLE_BENCH_COMMAND("delete-downloads", "delete-downloads FILES [ROUNDS]", run_delete_downloads);

}  // namespace brindle::bench
