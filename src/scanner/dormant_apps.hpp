#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner::dormant_apps {

// What Spotlight knows of a bundle: its last use in Unix seconds and its version.
struct SpotlightInfo {
    std::optional<std::int64_t> last_used;
    std::optional<std::string> version;
};

// Reads the output of `mdls -raw -name kMDItemLastUsedDate -name kMDItemVersion`: the first value
// is the date ("%Y-%m-%d %H:%M:%S %z", else RFC 3339), the second the version (quotes trimmed);
// "null" and "(null)" in any ASCII case mean none. Values end at a NUL, which the tool writes
// between them, or at a line feed.
SpotlightInfo parse_mdls_output(std::string_view output);

// The DormantApps scan: every ".app" entry of "/Applications", then of the home's
// "Applications", outside "/System/" and within the scope, whose last use (Spotlight's date,
// else its executable's or its own modification time) lies at least `threshold_days` whole days
// before now, or which has no time at all. Runs `mdls` once per bundle, one at a time. Never
// fails.
CategoryResult scan_dormant_apps(const std::filesystem::path& home, std::uint32_t threshold_days,
                                 ScopeList scope);

// The same with the application folders given (tests stand in for "/Applications").
CategoryResult scan_dormant_apps(const std::filesystem::path& home, std::uint32_t threshold_days,
                                 ScopeList scope,
                                 std::span<const std::filesystem::path> application_folders);

}  // namespace brindle::scanner::dormant_apps
