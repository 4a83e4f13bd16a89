// brindle-bench devcache ROOT: the DevCache scan of one search path, timed in full, again with
// nothing changed, and scoped to ten changed project folders. The tree is left as it was found.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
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

// The project folders a scoped scan is timed on, each changed by one new file (its modification
// time moves, so the walk index measures it again), and put back as they were: the file removed
// and the folder's modification time restored, at `restore` or when this goes.
class ProjectTouches {
  public:
    ProjectTouches() = default;
    ProjectTouches(const ProjectTouches&) = delete;
    ProjectTouches& operator=(const ProjectTouches&) = delete;
    ~ProjectTouches() { (void)restore(); }

    // Adds a file to `project` under a name nothing there has.
    std::expected<void, std::string> touch(const fs::path& project) {
        std::error_code ec;
        const fs::file_time_type modified = fs::last_write_time(project, ec);
        if (ec)
            return std::unexpected("read the time of " + project.string() + ": " + ec.message());
        fs::path file = project / ".brindle-bench-touch";
        for (int n = 2; fs::symlink_status(file, ec).type() != fs::file_type::not_found; ++n)
            file = project / (".brindle-bench-touch-" + std::to_string(n));
        touched_.push_back({project, file, modified});
        if (auto written = platform::write_file_atomic(file, "x"); !written)
            return std::unexpected("write " + file.string() + ": " + written.error().cause);
        return {};
    }

    // Removes the files and restores the folders' times; says what could not be put back.
    std::expected<void, std::string> restore() {
        std::string failed;
        for (const Touched& touched : touched_) {
            std::error_code ec;
            fs::remove(touched.file, ec);
            if (ec) failed += "; remove " + touched.file.string() + ": " + ec.message();
            fs::last_write_time(touched.project, touched.modified, ec);
            if (ec)
                failed += "; restore the time of " + touched.project.string() + ": " + ec.message();
        }
        touched_.clear();
        if (!failed.empty()) return std::unexpected(failed.substr(2));
        return {};
    }

  private:
    struct Touched {
        fs::path project;
        fs::path file;
        fs::file_time_type modified;
    };
    std::vector<Touched> touched_;
};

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
    ProjectTouches touches;
    for (const fs::path& project : projects) {
        if (auto touched = touches.touch(project); !touched) return fail(touched.error());
    }
    const TimedScan scoped =
        timed_scan(home, search_paths, std::span<const fs::path>(projects), index, full.items);
    if (auto restored = touches.restore(); !restored) return fail(restored.error());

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
