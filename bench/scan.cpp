// brindle-bench scan: one scan of the home directory through the engine, as the drain runs it.
// With --state DIR the walk index and the previous items come from DIR and go back there, so
// unchanged rescans can be run and timed by hand.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command.hpp"
#include "config/config.hpp"
#include "events/sink.hpp"
#include "json/strict.hpp"
#include "models/json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "platform/home.hpp"
#include "scan_cache/replace.hpp"
#include "scan_cache/store.hpp"
#include "scanner/engine.hpp"
#include "scanner/summary.hpp"
#include "stderr_sink.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::bench {
namespace {

namespace fs = std::filesystem;

// The `scan` member of the configuration object in `file`, read strictly; the other members are
// skipped and nothing is repaired.
std::expected<models::ScanConfig, std::string> read_scan_config(const fs::path& file) {
    auto text = platform::read_file(file);
    if (!text) return std::unexpected("read config: " + text.error());
    auto document = json::parse(*text);
    if (!document) return std::unexpected("parse config: " + document.error());
    if (!document->is_object())
        return std::unexpected("parse config: " +
                               json::invalid_type(*document, "struct AppConfig"));
    auto scan = json::record_member(*document, "scan");
    if (!scan) return std::unexpected("parse config: " + scan.error());
    if (!*scan) return std::unexpected("parse config: missing field `scan`");
    auto config = models::from_value<models::ScanConfig>(**scan);
    if (!config) return std::unexpected("parse config: " + config.error());
    return *config;
}

struct Options {
    std::vector<models::Category> categories;
    bool categories_given = false;
    std::vector<fs::path> scope;
    std::optional<fs::path> config_file;
    std::optional<fs::path> state_dir;
    bool events = false;
};

std::expected<Options, std::string> parse_options(std::span<const std::string_view> args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        bool takes_value =
            arg == "--category" || arg == "--scope" || arg == "--config" || arg == "--state";
        if (arg == "--events") {
            options.events = true;
            continue;
        }
        if (!takes_value) return std::unexpected("unknown argument: " + std::string(arg));
        if (i + 1 == args.size()) return std::unexpected(std::string(arg) + " needs a value");
        std::string value(args[++i]);
        if (arg == "--category") {
            auto category = models::from_value<models::Category>(json::Value(value));
            if (!category) return std::unexpected("--category: " + category.error());
            options.categories.push_back(*category);
            options.categories_given = true;
        } else if (arg == "--scope") {
            // An empty text would become the working directory, a scope nobody asked for.
            if (value.empty())
                return std::unexpected(std::string("--scope needs a path, not \"\""));
            std::error_code ec;
            fs::path path = fs::absolute(value, ec);
            options.scope.push_back(ec ? fs::path(value) : path);
        } else if (arg == "--state") {
            if (value.empty())
                return std::unexpected(std::string("--state needs a folder, not \"\""));
            options.state_dir = fs::path(value);
        } else {
            options.config_file = fs::path(value);
        }
    }
    return options;
}

// What a scan carries from one run to the next in a state folder: the walk index and the
// previous results, in the files the application keeps them in.
struct State {
    walk_index::WalkIndex walk_index;
    std::vector<models::ScanItem> items;
};

fs::path index_file(const fs::path& dir) { return dir / "walk-index.json"; }
fs::path results_file(const fs::path& dir) { return dir / scan_cache::kStoreFileName; }

// The state in `dir`: missing or unusable files read as empty, as the application reads them; a
// results file that exists but cannot be read is an error.
std::expected<State, std::string> load_state(const fs::path& dir) {
    State state;
    state.walk_index = walk_index::load_from(index_file(dir));
    const fs::path results = results_file(dir);
    if (platform::file_stat(results, true)) {
        auto text = platform::read_file(results);
        if (!text) return std::unexpected("read scan cache: " + text.error());
        if (auto store = scan_cache::parse_store(*text)) state.items = std::move(store->items);
    }
    return state;
}

std::expected<void, std::string> save_state(const fs::path& dir, const State& state) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected("create state dir: " + ec.message());
    if (auto saved = state.walk_index.save_to(index_file(dir)); !saved) return saved;
    scan_cache::ScanCacheStore store;
    store.scanned_at = platform::now_unix_seconds();
    store.items = state.items;
    store.summary = scanner::summarize_items(state.items);
    auto written = platform::write_file_atomic(results_file(dir), scan_cache::store_text(store));
    if (!written) return std::unexpected("write scan cache: " + written.error().cause);
    return {};
}

// One engine call per category, each with that category's previous items, as the drain runs
// them; a full scan marks its categories completed in the index. The state's items then hold the
// new items in place of those the scan replaces (by the results store's scoped rule), the rest
// as they were.
std::expected<scanner::ScanOutcome, std::string> scan_with_state(
    events::EventSink& sink, const std::atomic<bool>& cancel, const models::ScanConfig& config,
    bool emit_items, const scanner::ScanScope& scope, State& state) {
    const fs::path home = platform::home_dir().value_or(fs::path());
    std::vector<models::ScanItem> items;
    for (models::Category category : scanner::category_order()) {
        const auto& enabled = config.enabled_categories;
        if (!enabled.empty() &&
            std::find(enabled.begin(), enabled.end(), category) == enabled.end())
            continue;
        std::vector<models::ScanItem> previous;
        for (const models::ScanItem& item : state.items)
            if (item.category == category) previous.push_back(item);
        models::ScanConfig one = config;
        one.enabled_categories = {category};
        auto outcome = scanner::run_scan(sink, cancel, std::move(one), emit_items, scope,
                                         &state.walk_index, previous);
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        if (scope.is_full()) state.walk_index.add_completed_category(category);
        std::erase_if(state.items, [&](const models::ScanItem& item) {
            return scan_cache::scoped_scan_replaces(category, scope.list(), item, home);
        });
        state.items.insert(state.items.end(), outcome->items.begin(), outcome->items.end());
        for (auto& item : outcome->items) items.push_back(std::move(item));
    }
    models::ScanSummary summary = scanner::summarize_items(items);
    return scanner::ScanOutcome{std::move(items), std::move(summary)};
}

int scan_command(std::span<const std::string_view> args) {
    auto options = parse_options(args);
    if (!options) return fail(options.error());

    models::ScanConfig config;
    if (options->config_file) {
        auto read = read_scan_config(*options->config_file);
        if (!read) return fail(read.error());
        config = std::move(*read);
    } else {
        // The configuration the application itself reads.
        auto read = config::read_app_config();
        if (!read) return fail(read.error());
        config = std::move(read->scan);
    }
    if (options->categories_given) config.enabled_categories = options->categories;
    scanner::ScanScope scope = options->scope.empty()
                                   ? scanner::ScanScope::full()
                                   : scanner::ScanScope::of_paths(std::move(options->scope));

    StderrSink stderr_sink;
    events::NullSink quiet;
    events::EventSink& sink = options->events ? static_cast<events::EventSink&>(stderr_sink)
                                              : static_cast<events::EventSink&>(quiet);
    const std::atomic<bool> cancel{false};

    std::optional<State> state;
    if (options->state_dir) {
        auto loaded = load_state(*options->state_dir);
        if (!loaded) return fail(loaded.error());
        state = std::move(*loaded);
    }

    const auto started = std::chrono::steady_clock::now();
    std::expected<scanner::ScanOutcome, std::string> outcome;
    if (state) {
        outcome = scan_with_state(sink, cancel, config, options->events, scope, *state);
    } else {
        // Without a state folder a fresh index, never the saved one: the walks measure
        // everything, as on a first scan.
        walk_index::WalkIndex walk_index;
        outcome = scanner::run_scan(sink, cancel, std::move(config), options->events,
                                    std::move(scope), &walk_index, {});
    }
    print_wall_time(started);
    if (!outcome) return fail(outcome.error());
    if (state) {
        if (auto saved = save_state(*options->state_dir, *state); !saved)
            return fail(saved.error());
    }

    json::Value result = json::Value::object();
    json::Value& items = result["items"] = json::Value::array();
    for (const auto& item : outcome->items) items.push_back(models::to_value(item));
    result["summary"] = models::to_value(outcome->summary);
    return succeed(json::dump(result));
}

BRINDLE_BENCH_COMMAND("scan",
                      "scan [--category NAME]... [--scope PATH]... [--config FILE] [--state DIR] "
                      "[--events]",
                      scan_command);

}  // namespace
}  // namespace brindle::bench
