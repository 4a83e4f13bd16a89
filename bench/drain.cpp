// brindle-bench drain HOME [--changed PATH]...: one committed drain over a home, with the results,
// walk index, configuration and activity log of its data directory, loaded first as the start-up
// loads them. Each --changed path is queued first, as the file-system watch queues a change.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "auto_scan/coordinator.hpp"
#include "auto_scan/drain.hpp"
#include "command.hpp"
#include "models/json.hpp"
#include "scan_cache/state.hpp"
#include "stderr_sink.hpp"

namespace brindle::bench {
namespace {

int drain_command(std::span<const std::string_view> args) {
    if (args.empty()) return fail("usage: drain HOME [--changed PATH]...");
    std::vector<std::filesystem::path> changed;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--changed") return fail("unknown argument: " + std::string(args[i]));
        if (i + 1 == args.size()) return fail("--changed needs a value");
        changed.emplace_back(std::string(args[++i]));
    }
    if (setenv("HOME", std::string(args[0]).c_str(), 1) != 0) return fail("cannot set HOME");

    const auto started = std::chrono::steady_clock::now();
    auto state = std::make_shared<scan_cache::AppScanState>();
    if (auto loaded = auto_scan::load_results_at_start(*state); !loaded)
        std::fputs(("scan cache load: " + loaded.error() + "\n").c_str(), stderr);

    auto coordinator = std::make_shared<auto_scan::AutoScanCoordinator>();
    for (auto& path : changed) coordinator->queue.enqueue_path(std::move(path));
    coordinator->running.store(true);  // the claim every drain's starter makes
    auto_scan::run_drain(std::make_shared<StderrSink>(), state, coordinator, false);
    print_wall_time(started);

    const auto summary = *state->summary.lock();
    const int status = summary ? succeed(models::to_json(*summary)) : fail("no summary");
    // The inventory warm-up a full package-store scan starts may still run: leave without
    // running static destructors beneath it.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

BRINDLE_BENCH_COMMAND("drain", "drain HOME [--changed PATH]...", drain_command);

}  // namespace
}  // namespace brindle::bench
