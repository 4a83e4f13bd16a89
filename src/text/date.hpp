#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brindle::text {

// The instant `text` names under a strftime-style `pattern` with a numeric offset (such as
// "%Y-%m-%d %H:%M:%S %z" for "2023-05-02 09:30:00 +0000"), in Unix seconds. None unless the
// pattern takes the whole text and names a real date and time. An offset ("%z", a sign and four
// digits) may only end the pattern.
std::optional<std::int64_t> unix_seconds_from_pattern(std::string_view text, const char* pattern);

// The instant an RFC 3339 date-time names ("2023-05-02T09:30:00Z",
// "2023-05-02T09:30:00.25+02:00"; "t" and "z" may be lower case), in Unix seconds rounded toward
// the past. None for anything else; the whole text must be one date-time.
std::optional<std::int64_t> unix_seconds_from_rfc3339(std::string_view text);

}  // namespace brindle::text
