/*
 * Reports seconds since the user's last input by asking `ioreg` first and then the session and
 * system buses, each bus call limited to `kBusTimeout`. `parse_ioreg_idle` splits the tool's
 * output into lines, and `idle_nanos_on_line` picks the value out of one line. That value is
 * handed to `parse_unsigned` and then cut from nanoseconds to whole seconds.
 */
#include "power/idle.hpp"

#include <charconv>
#include <chrono>
#include <string>

#include "platform/dbus_idle.hpp"
#include "platform/process.hpp"
#include "text/trim.hpp"

namespace brindle::power {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

// A bus that does not answer within this long is passed over: the activity watcher asks once a
// second.
constexpr std::chrono::milliseconds kBusTimeout{250};

// Only digits after at most one '+' pass: "+5" gives 5, while "++5", "-5" and " 5" fail the
// first-character check. Overflow or trailing text such as "12 ns" makes from_chars fail.
std::optional<std::uint64_t> parse_unsigned(std::string_view digits) {
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> idle_nanos_on_line(std::string_view line) {
    if (!line.contains("HIDIdleTime")) return std::nullopt;
    const std::size_t first = line.find('=');
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(first + 1);
    // The value ends at the next '=' if there is one, so "HIDIdleTime = 42 = x" yields "42 "
    // before trimming.
    value = value.substr(0, value.find('='));
    return parse_unsigned(text::trim_white_space(value));
}

}  // namespace

std::uint64_t parse_ioreg_idle(std::string_view output) {
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
        // A carriage return is dropped only from lines that ended at a line feed.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // Integer division truncates, so 2'500'000'000 ns gives 2 s.
        if (auto nanos = idle_nanos_on_line(line)) return *nanos / kNanosPerSecond;
    }
    return 0;
}

std::optional<std::uint64_t> ioreg_idle_seconds() {
    auto run =
        platform::run_process({.program = "ioreg", .args = {"-c", "IOHIDSystem", "-d", "4"}});
    if (!run) return std::nullopt;
    return parse_ioreg_idle(run->stdout_text());
}

std::uint64_t idle_seconds() {
    // A parsed 0 from ioreg is returned as final, so the buses are not asked.
    if (auto seconds = ioreg_idle_seconds()) return *seconds;
    if (auto seconds = platform::session_bus_idle_seconds(kBusTimeout)) return *seconds;
    if (auto seconds = platform::logind_idle_seconds(kBusTimeout)) return *seconds;
    return 0;
}

}  // namespace brindle::power
