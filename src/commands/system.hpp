#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"

// The commands that hand the user over to the system. Each runs the opener on the asynchronous
// worker and holds that thread until the opener ends.
namespace brindle::commands {

// The system settings address of the Full Disk Access list.
inline constexpr std::string_view kFullDiskAccessPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

// Reveals `path`, exactly as given, in the file manager (`platform::reveal_in_file_manager`).
// Errors: "open -R failed: " + the cause when the opener cannot be started, "open -R returned
// non-zero exit code." when it ends in any way but exit status 0 (a signal included).
std::expected<void, std::string> open_path_in_file_manager(std::string_view path);

// open_privacy_settings: `platform::open_address` of `kFullDiskAccessPane`; null, or "open
// System Settings failed: " + the cause, or "open System Settings returned non-zero exit code.".
void open_privacy_settings(const platform::AppHandle& app, std::string args_json,
                           platform::CommandReply reply);

// preview_in_finder: `open_path_in_file_manager` of `path`; null.
void preview_in_finder(const platform::AppHandle& app, std::string args_json,
                       platform::CommandReply reply);

}  // namespace brindle::commands
