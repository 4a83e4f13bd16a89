// brindle-bench scan: one scan of the home directory through the engine, as the drain runs it.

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
#include "platform/files.hpp"
#include "scanner/engine.hpp"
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
    bool events = false;
};

std::expected<Options, std::string> parse_options(std::span<const std::string_view> args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        bool takes_value = arg == "--category" || arg == "--scope" || arg == "--config";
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
            std::error_code ec;
            fs::path path = fs::absolute(value, ec);
            options.scope.push_back(ec ? fs::path(value) : path);
        } else {
            options.config_file = fs::path(value);
        }
    }
    return options;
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

    const auto started = std::chrono::steady_clock::now();
    // A fresh index, never the saved one: the walks measure everything, as on a first scan.
    walk_index::WalkIndex walk_index;
    auto outcome = scanner::run_scan(sink, cancel, std::move(config), options->events,
                                     std::move(scope), &walk_index, {});
    print_wall_time(started);
    if (!outcome) return fail(outcome.error());

    json::Value result = json::Value::object();
    json::Value& items = result["items"] = json::Value::array();
    for (const auto& item : outcome->items) items.push_back(models::to_value(item));
    result["summary"] = models::to_value(outcome->summary);
    return succeed(json::dump(result));
}

BRINDLE_BENCH_COMMAND("scan",
                      "scan [--category NAME]... [--scope PATH]... [--config FILE] [--events]",
                      scan_command);

}  // namespace
}  // namespace brindle::bench
