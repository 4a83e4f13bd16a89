#include "commands/sync.hpp"

#include <string>
#include <utility>
#include <vector>

#include "activity_log/activity_log.hpp"
#include "commands/args.hpp"
#include "commands/reply.hpp"
#include "config/config.hpp"
#include "dev_stores/lifecycle.hpp"
#include "scan_cache/scan_cache.hpp"

namespace brindle::commands {

platform::CommandResult get_cached_scan(const platform::AppHandle& app,
                                        std::string_view args_json) {
    auto args = read_get_cached_scan(app, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    const auto cached = scan_cache::snapshot(*args->state);
    if (!cached) return std::string(kNullReply);
    return json::write(*cached);
}

platform::CommandResult get_scan_results(const platform::AppHandle& app,
                                         std::string_view args_json) {
    auto args = read_get_scan_results(app, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    std::vector<models::ScanItem> copied;
    {
        auto items = args->state->items.lock();
        if (!args->category) {
            copied = *items;
        } else {
            for (const models::ScanItem& item : *items)
                if (item.category == *args->category) copied.push_back(item);
        }
    }
    return json::write(copied);
}

platform::CommandResult prune_scan_items(const platform::AppHandle& app,
                                         std::string_view args_json) {
    auto args = read_prune_scan_items(app, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    return reply_of(scan_cache::prune_items(*args->state, args->paths, args->ids));
}

platform::CommandResult save_app_config(const platform::AppHandle&, std::string_view args_json) {
    auto args = read_save_app_config(args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    return reply_of(config::save_app_config(std::move(args->config)));
}

platform::CommandResult get_app_config(const platform::AppHandle&, std::string_view) {
    return reply_of(config::read_app_config());
}

platform::CommandResult prune_store_entries(const platform::AppHandle& app,
                                            std::string_view args_json) {
    auto args = read_prune_store_entries(app, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    return reply_of(dev_stores::prune_entries_after_delete(*args->state, args->paths));
}

platform::CommandResult get_activity_logs(const platform::AppHandle&, std::string_view args_json) {
    auto args = read_get_activity_logs(args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    auto entries = activity_log::get_activity_logs(args->limit);
    if (!entries) return std::unexpected(std::move(entries.error()));
    return activity_log::entries_json(*entries);
}

platform::CommandResult clear_activity_logs_cmd(const platform::AppHandle&, std::string_view) {
    auto cleared = activity_log::clear_activity_logs_cmd();
    if (!cleared) return std::unexpected(std::move(cleared.error()));
    return std::string(kNullReply);
}

}  // namespace brindle::commands
