#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// The `brindle` executable's command line. An ordinary launch takes no options; the desktop
// entry's two actions start it as `brindle --open` and `brindle --quit`, and an update about to be
// installed is run as `brindle --version` first.
namespace brindle::app {

// What a launch asks for.
enum class LaunchOption : std::uint8_t { None, Open, Quit, Version };

inline constexpr std::string_view kOpenOption = "--open";
inline constexpr std::string_view kQuitOption = "--quit";
inline constexpr std::string_view kVersionOption = "--version";

// The exit status of a command line the application does not take.
inline constexpr int kUsageStatus = 2;

// Reads main's `argc` and `argv` (the program's name first): nothing after the name, or one of
// `--open`, `--quit` and `--version`. Anything else is the error, one line naming the first word
// it does not take, quoted as a JSON string: `brindle: unknown option "--x"; usage: brindle
// [--open | --quit | --version]` for a word that begins with '-', else `brindle: unexpected
// argument "x"; ...`, also for a second option.
std::expected<LaunchOption, std::string> read_command_line(int argc, const char* const* argv);

}  // namespace brindle::app
