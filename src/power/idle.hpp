#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brindle::power {

// Whole seconds since the user's last input; 0 when it cannot be told. Asks, taking the first
// that answers: `ioreg` when it can be run (its parsed value is final, 0 included); the session
// bus (GNOME's idle monitor, then the freedesktop screen saver); the system bus (logind's idle
// hint of this session). Every bus call has a short time-out. Safe on any thread.
std::uint64_t idle_seconds();

// The idle time in `ioreg -c IOHIDSystem -d 4` output: on the first line holding "HIDIdleTime"
// whose text between the first "=" and the next one (or the line's end), trimmed, is an unsigned
// 64-bit decimal number (digits, one leading "+" allowed), that number of nanoseconds in whole
// seconds. Lines end at a line feed, a carriage return before it dropped; lines that hold the
// name but no such number are passed over. 0 when no line qualifies.
std::uint64_t parse_ioreg_idle(std::string_view output);

// `ioreg`'s idle time, found on PATH and run through the process runner; its exit status is not
// looked at. None when it cannot be run.
std::optional<std::uint64_t> ioreg_idle_seconds();

}  // namespace brindle::power
