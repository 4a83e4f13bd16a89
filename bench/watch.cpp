// brindle-bench watch DIR SECONDS: registers DIR with the recursive watcher and reports what the
// watch's flushes would take, raw, before any rule is applied. Also walks DIR bare first, so the
// registration can be compared with the walk it stands on.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "command.hpp"
#include "json/strict.hpp"
#include "paths/text.hpp"
#include "platform/dir_walker.hpp"
#include "platform/fs_watcher.hpp"
#include "platform/process_stats.hpp"
#include "watch/watch.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Elapsed time on the steady clock in fractional seconds; 1500 ms gives 1.5.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes one JSON value as one line and flushes at once, so each line appears as it is made.
// Returns false when either the write or the flush fails.
bool print_line(const json::Value& line) {
    const std::string text = json::dump(line) + "\n";
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
}

// Prints a head line with the walk and registration figures, then one line per flush taken during
// the run, then a summary of flush and path counts.
int run_watch_bench(std::span<const std::string_view> args) {
    if (args.size() != 2) return fail("usage: brindle-bench watch DIR SECONDS");
    const auto seconds = parse_count("SECONDS", args[1]);
    if (!seconds) return fail(seconds.error());
    const fs::path dir{std::string(args[0])};

    // The bare walk goes on through every entry and counts only directories, so walkDirectories
    // can be compared with the watch count.
    std::uint64_t walked_dirs = 0;
    const auto walk_start = Clock::now();
    platform::walk_tree(dir, [&](const platform::WalkEntry& entry, platform::DirWalker&) {
        if (entry.kind == platform::EntryKind::Directory) ++walked_dirs;
        return platform::WalkAction::Continue;
    });
    const double walk_seconds = seconds_since(walk_start);
    // Peak resident size is read after the walk and again after registration, so the gap between
    // the two shows what registration added beyond the walk's peak.
    const std::uint64_t rss_before_kb = platform::peak_rss_kb();

    // The event callback keeps its own copy of the shared pointer, so the pending set lives as
    // long as the callback does. The loop below drains that same set.
    auto pending = std::make_shared<watch::PendingPaths>();
    auto watcher = platform::FsWatcher::create(
        [pending](std::expected<platform::FsEvent, std::string> event) {
            watch::on_fs_event(*pending, event);
        },
        [](const std::string& text) { std::fputs(("fs watch: " + text + "\n").c_str(), stderr); });
    if (!watcher) return fail("watcher: " + watcher.error());
    // This one start time times the registration, seeds the flush timer and sets the deadline, so
    // registration counts against SECONDS. With SECONDS 10 and a 3 s registration, about 7 s of
    // ticks remain.
    const auto start = Clock::now();
    if (auto registered = (*watcher)->watch_recursive(dir); !registered)
        return fail("register " + paths::path_text(dir.native()) + ": " + registered.error());
    const double registration_seconds = seconds_since(start);

    json::Value head = json::Value::object();
    head["watches"] = (*watcher)->watch_count();
    head["registrationSeconds"] = registration_seconds;
    head["walkSeconds"] = walk_seconds;
    head["walkDirectories"] = walked_dirs;
    head["peakRssKbBefore"] = rss_before_kb;
    head["peakRssKbAfter"] = platform::peak_rss_kb();
    if (!print_line(head)) return fail("write output: standard output failed");

    watch::FlushTimer timer(start);
    std::uint64_t flushes = 0;
    std::uint64_t flushed_paths = 0;
    const auto end = start + std::chrono::seconds(*seconds);
    // Each pass sleeps one tick first and then asks the timer for a flush. An empty answer means
    // nothing is due yet.
    while (Clock::now() < end) {
        std::this_thread::sleep_for(watch::kTickInterval);
        auto taken = timer.tick(*pending, Clock::now());
        if (!taken) continue;
        json::Value line = json::Value::object();
        line["paths"] = json::Value::array();
        for (const fs::path& path : taken->paths)
            line["paths"].push_back(paths::path_text(path.native()));
        // overflowed is written only when it is set, so its absence means false.
        if (taken->overflowed) line["overflowed"] = true;
        ++flushes;
        flushed_paths += taken->paths.size();
        if (!print_line(line)) return fail("write output: standard output failed");
    }
    json::Value summary = json::Value::object();
    summary["flushes"] = flushes;
    summary["paths"] = flushed_paths;
    // Watches are counted again at the end, so any change since the head line shows.
    summary["watches"] = (*watcher)->watch_count();
    return succeed(json::dump(summary));
}

}  // namespace

// Registers run_watch_bench as the "watch" subcommand, with its usage text.
BRINDLE_BENCH_COMMAND("watch", "watch DIR SECONDS", run_watch_bench);

}  // namespace brindle::bench
