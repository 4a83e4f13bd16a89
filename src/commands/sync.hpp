#pragma once

#include <string_view>

#include "platform/desktop.hpp"

// The synchronous commands. Each runs on the main thread to completion, its file reads and
// writes included, and answers before the next message is taken: the arguments are read (see
// commands/args.hpp), the work runs once, and its value is the reply in compact JSON or its error
// text is the reply unchanged.
namespace brindle::commands {

// The stored results (`scan_cache::snapshot`), or null while no summary or no scan time is held.
platform::CommandResult get_cached_scan(const platform::AppHandle& app, std::string_view args_json);

// Copies of the items, all of them or those of `category`, in stored order. The items lock is
// held only for the copy; the reply is written after it is released.
platform::CommandResult get_scan_results(const platform::AppHandle& app,
                                         std::string_view args_json);

// `scan_cache::prune_items` with `paths` and `ids`; the new summary.
platform::CommandResult prune_scan_items(const platform::AppHandle& app,
                                         std::string_view args_json);

// `config::save_app_config` with `config`; the configuration as saved.
platform::CommandResult save_app_config(const platform::AppHandle& app, std::string_view args_json);

// `config::read_app_config`, with its repairs.
platform::CommandResult get_app_config(const platform::AppHandle& app, std::string_view args_json);

// `dev_stores::prune_entries_after_delete` with the shared results and `paths`; this walks the
// affected store root for its new size, here on the main thread.
platform::CommandResult prune_store_entries(const platform::AppHandle& app,
                                            std::string_view args_json);

// `activity_log::get_activity_logs` with `limit` as given (absent or null: that function's
// default), newest first.
platform::CommandResult get_activity_logs(const platform::AppHandle& app,
                                          std::string_view args_json);

// `activity_log::clear_activity_logs_cmd`; null.
platform::CommandResult clear_activity_logs_cmd(const platform::AppHandle& app,
                                                std::string_view args_json);

}  // namespace brindle::commands
