// brindle-bench ipc CMD [ARGS_JSON] [--runs N]: one command through the dispatcher in this
// process, over a desktop without a display, with the results of the data folder loaded as
// start-up loads them. Prints {"ok":VALUE} or {"err":"TEXT"} and exits 0 either way (1 for a
// usage error); events go to standard error. An asynchronous command is waited for. With
// --runs N the command is answered N times and standard error gets the median and the largest time
// from the call to the reply text, beside the median time to read and parse the results file.
//
// brindle-bench results-file N: replaces the data folder's results with N made-up items, each a
// folder made under $HOME (the start-up leaves out items whose path is gone).
//
// brindle-bench results-at-start [--runs N]: loads the data folder's results N times (1 when not
// given) as the start-up does, and prints the item count, how many the first load left out, and
// the median times of the read and parse and of the check that leaves out what is gone (its wall
// time and the processor time it took).

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "auto_scan/coordinator.hpp"
#include "auto_scan/drain.hpp"
#include "command.hpp"
#include "commands/dispatch.hpp"
#include "headless_desktop.hpp"
#include "json/strict.hpp"
#include "paths/app_data_dir.hpp"
#include "platform/files.hpp"
#include "platform/home.hpp"
#include "platform/runtime.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scan_cache/state.hpp"
#include "scan_cache/store.hpp"
#include "scanner/summary.hpp"

namespace brindle::bench {
namespace {

using Clock = std::chrono::steady_clock;

double median_ms(std::vector<Clock::duration> times) {
    std::sort(times.begin(), times.end());
    const auto middle = times[times.size() / 2];
    return std::chrono::duration<double, std::milli>(middle).count();
}

// One call: the dispatcher's reply, which the main thread takes as the desktop layer does.
platform::CommandResult call(HeadlessDesktop& desktop, const platform::AppHandle& app,
                             const std::string& name, const std::string& args_json) {
    auto answer = std::make_shared<std::optional<platform::CommandResult>>();
    commands::handle_command(app, name, args_json, [&desktop, answer](platform::CommandResult r) {
        desktop.run_on_main([answer, r = std::move(r)]() mutable { *answer = std::move(r); });
    });
    desktop.run_main_until([&] { return answer->has_value(); });
    return std::move(**answer);
}

// The start-up's read of the results file, timed: none when there is no file.
std::optional<Clock::duration> time_results_parse() {
    auto dir = paths::app_data_dir();
    if (!dir) return std::nullopt;
    const auto started = Clock::now();
    auto text = platform::read_file(*dir / scan_cache::kStoreFileName);
    if (!text) return std::nullopt;
    const bool parsed = scan_cache::parse_store(*text).has_value();
    const auto took = Clock::now() - started;
    if (!parsed) return std::nullopt;
    return took;
}

std::string figures(std::size_t runs, const std::vector<Clock::duration>& replies,
                    const std::vector<Clock::duration>& parses) {
    const double reply = median_ms(replies);
    const double slowest =
        std::chrono::duration<double, std::milli>(*std::max_element(replies.begin(), replies.end()))
            .count();
    std::string line = "{\"runs\":" + std::to_string(runs) +
                       ",\"replyMedianMs\":" + json::dump(json::Value(reply)) +
                       ",\"replyMaxMs\":" + json::dump(json::Value(slowest));
    if (!parses.empty()) {
        const double parse = median_ms(parses);
        line += ",\"fileParseMedianMs\":" + json::dump(json::Value(parse)) +
                ",\"ratio\":" + json::dump(json::Value(reply / parse));
    }
    return line + "}\n";
}

int ipc_command(std::span<const std::string_view> args) {
    std::vector<std::string> words;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs") {
            if (i + 1 == args.size()) return fail("--runs needs a value");
            auto count = parse_count("--runs", args[++i]);
            if (!count) return fail(count.error());
            if (*count == 0) return fail("--runs must be at least 1");
            runs = *count;
            continue;
        }
        words.emplace_back(args[i]);
    }
    if (words.empty() || words.size() > 2) return fail("usage: ipc CMD [ARGS_JSON] [--runs N]");
    const std::string& name = words[0];
    const std::string args_json = words.size() == 2 ? words[1] : "{}";

    auto state = std::make_shared<scan_cache::AppScanState>();
    if (auto loaded = auto_scan::load_results_at_start(*state); !loaded)
        std::fputs(("scan cache load: " + loaded.error() + "\n").c_str(), stderr);
    auto desktop = std::make_shared<HeadlessDesktop>();
    const platform::AppHandle app(desktop, std::make_shared<platform::PooledRuntime>(),
                                  {state, std::make_shared<auto_scan::AutoScanCoordinator>()});

    platform::CommandResult reply;
    if (runs == 0) {
        reply = call(*desktop, app, name, args_json);
    } else {
        std::vector<Clock::duration> replies;
        std::vector<Clock::duration> parses;
        for (std::size_t run = 0; run < runs; ++run) {
            const auto started = Clock::now();
            reply = call(*desktop, app, name, args_json);
            replies.push_back(Clock::now() - started);
            if (auto parse = time_results_parse()) parses.push_back(*parse);
        }
        std::fputs(figures(runs, replies, parses).c_str(), stderr);
    }
    const int status = succeed(
        reply ? "{\"ok\":" + *reply + "}"
              : "{\"err\":" + json::dump(json::Value(json::writable_text(reply.error()))) + "}");
    // Work a command started in the background may still run: leave without running static
    // destructors beneath it.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// Made-up findings spread over the categories, with paths under `home` and texts of typical
// lengths.
std::vector<models::ScanItem> made_up_items(std::uint64_t count, const std::string& home) {
    constexpr models::Category kCategories[] = {
        models::Category::DevCache,    models::Category::Dotfiles,   models::Category::AppSupport,
        models::Category::SystemCache, models::Category::LargeFiles, models::Category::Downloads,
    };
    std::vector<models::ScanItem> items;
    items.reserve(count);
    for (std::uint64_t n = 0; n < count; ++n) {
        models::ScanItem item;
        const std::string number = std::to_string(n);
        char id[48];
        std::snprintf(id, sizeof id, "%08llx-d9cb-469f-a165-%012llx",
                      static_cast<unsigned long long>(n * 2654435761U % 0xffffffffU),
                      static_cast<unsigned long long>(n));
        item.id = id;
        item.category = kCategories[n % std::size(kCategories)];
        item.name = "node_modules";
        item.path = home + "/Projects/client-" + std::to_string(n / 10) + "/packages/app-" +
                    number + "/node_modules";
        item.size_bytes = 1000 + n * 4096;
        item.last_modified = 1700000000 + static_cast<std::int64_t>(n);
        item.last_accessed = 1700000500 + static_cast<std::int64_t>(n);
        item.verdict = n % 3 == 0 ? models::Verdict::Remove : models::Verdict::Review;
        item.description = "Installed packages; reinstall them with the package manager.";
        item.related_app =
            n % 5 == 0 ? std::optional<std::string>("Visual Studio Code") : std::nullopt;
        item.is_deletable = true;
        items.push_back(std::move(item));
    }
    return items;
}

int results_file_command(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: results-file N");
    auto count = parse_count("N", args[0]);
    if (!count) return fail(count.error());
    const auto home = platform::home_dir();
    if (!home) return fail("No home directory.");
    scan_cache::AppScanState state;
    auto items = made_up_items(*count, home->native());
    for (const models::ScanItem& item : items)
        if (auto made = platform::create_directories(item.path); !made)
            return fail("create " + item.path + ": " + made.error());
    const auto summary = scanner::summarize_items(items);
    if (auto written = scan_cache::persist_scan(state, std::move(items), summary); !written)
        return fail(written.error());
    return succeed(models::to_json(summary));
}

int results_at_start_command(std::span<const std::string_view> args) {
    std::uint64_t runs = 1;
    if (args.size() == 2 && args[0] == "--runs") {
        auto given = parse_count("--runs", args[1]);
        if (!given || *given == 0) return fail("--runs needs a count above 0");
        runs = *given;
    } else if (!args.empty()) {
        return fail("usage: results-at-start [--runs N]");
    }
    // The processor time beside the wall time (all threads): on a loaded machine the wall time
    // mostly measures the wait for a processor.
    auto cpu_now = [] {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    std::vector<Clock::duration> loads;
    std::vector<Clock::duration> checks;
    std::vector<Clock::duration> check_cpu;
    std::size_t items = 0;
    std::size_t dropped = 0;
    for (std::uint64_t run = 0; run < runs; ++run) {
        // The two steps of `auto_scan::load_results_at_start`, timed apart.
        scan_cache::AppScanState state;
        const auto started = Clock::now();
        auto loaded = scan_cache::hydrate_state(state);
        if (!loaded) return fail(loaded.error());
        if (!*loaded) return fail("no usable results file");
        const auto hydrated = Clock::now();
        const std::size_t held = state.items.lock()->size();
        const auto cpu_start = cpu_now();
        auto gone = scan_cache::drop_vanished_items(state);
        if (!gone) return fail(gone.error());
        checks.push_back(Clock::now() - hydrated);
        check_cpu.push_back(std::chrono::duration_cast<Clock::duration>(cpu_now() - cpu_start));
        loads.push_back(hydrated - started);
        if (run == 0) {
            items = held;
            dropped = *gone;
        }
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "{\"items\":%zu,\"dropped\":%zu,\"runs\":%llu,\"loadMedianMs\":%.3f,"
                  "\"checkMedianMs\":%.3f,\"checkCpuMedianMs\":%.3f}",
                  items, dropped, static_cast<unsigned long long>(runs), median_ms(loads),
                  median_ms(checks), median_ms(check_cpu));
    return succeed(line);
}

BRINDLE_BENCH_COMMAND("ipc", "ipc CMD [ARGS_JSON] [--runs N]", ipc_command);
BRINDLE_BENCH_COMMAND("results-at-start", "results-at-start [--runs N]", results_at_start_command);
BRINDLE_BENCH_COMMAND("results-file", "results-file N", results_file_command);

}  // namespace
}  // namespace brindle::bench
