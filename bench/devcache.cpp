// brindle-bench devcache ROOT: the DevCache scan of one search path, timed in full, again with
// nothing changed, and scoped to ten changed project folders.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "command.hpp"
#include "events/sink.hpp"
#include "json/strict.hpp"
#include "platform/atomic_file.hpp"
#include "platform/dir_walker.hpp"
#include "platform/home.hpp"
#include "scanner/dev_cache.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kScopedProjects = 10;

struct TimedScan {
    std::vector<models::ScanItem> items;
    double seconds = 0;
};

TimedScan timed_scan(const fs::path& home, const std::vector<std::string>& search_paths,
                     scanner::ScopeList scope, walk_index::WalkIndex& index,
                     std::span<const models::ScanItem> previous) {
    events::NullSink sink;
    const std::atomic<bool> cancel{false};
    const scanner::ScanProgressContext progress{sink, "dev_cache", 0, 0};
    const auto start = std::chrono::steady_clock::now();
    auto items = scanner::dev_cache::scan_dev_cache(home, search_paths, {}, cancel, scope, &index,
                                                    previous, progress);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return {items.value_or(std::vector<models::ScanItem>{}), seconds.count()};
}

// Every readable entry of the tree, the root included, as `du` counts them.
std::uint64_t count_entries(const fs::path& root) {
    std::uint64_t entries = 0;
    platform::walk_tree(root, [&](const platform::WalkEntry& entry, platform::DirWalker&) {
        if (entry.kind != platform::EntryKind::Unreadable) ++entries;
        return platform::WalkAction::Continue;
    });
    return entries;
}

int run_devcache(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench devcache ROOT");
    std::error_code ec;
    const fs::path root = fs::absolute(std::string(args[0]), ec);
    if (ec || !fs::is_directory(root, ec)) return fail("not a directory: " + std::string(args[0]));
    const fs::path home = platform::home_dir().value_or(fs::path("/nonexistent-home"));
    const std::vector<std::string> search_paths = {root.string()};

    const std::uint64_t entries = count_entries(root);  // the tree as given, before the touches
    walk_index::WalkIndex index;
    const TimedScan full = timed_scan(home, search_paths, std::nullopt, index, {});
    const TimedScan unchanged = timed_scan(home, search_paths, std::nullopt, index, full.items);

    // The first ten project folders of the report, each changed by one new file.
    std::vector<fs::path> projects;
    for (const models::ScanItem& item : full.items) {
        if (projects.size() == kScopedProjects) break;
        const fs::path project = fs::path(item.path).parent_path();
        if (std::find(projects.begin(), projects.end(), project) == projects.end())
            projects.push_back(project);
    }
    for (const fs::path& project : projects) {
        if (auto written = platform::write_file_atomic(project / ".brindle-bench-touch", "x");
            !written)
            return fail("write " + (project / ".brindle-bench-touch").string() + ": " +
                        written.error().cause);
    }
    const TimedScan scoped =
        timed_scan(home, search_paths, std::span<const fs::path>(projects), index, full.items);

    json::Value out = json::Value::object();
    out["items"] = full.items.size();
    out["entries"] = entries;
    out["full_seconds"] = full.seconds;
    out["unchanged_seconds"] = unchanged.seconds;
    out["scoped_seconds"] = scoped.seconds;
    return succeed(json::dump(out));
}

}  // namespace

BRINDLE_BENCH_COMMAND("devcache", "devcache ROOT", run_devcache);

}  // namespace brindle::bench
