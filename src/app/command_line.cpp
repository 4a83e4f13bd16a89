#include "app/command_line.hpp"

#include "json/strict.hpp"

namespace brindle::app {

namespace {

std::string refusal(std::string_view what, std::string_view word) {
    // Quoted so that the line stays one line and shows the word exactly, blanks and all.
    return "brindle: " + std::string(what) + " " + json::dump(json::Value(std::string(word))) +
           "; usage: brindle [" + std::string(kOpenOption) + " | " + std::string(kQuitOption) +
           " | " + std::string(kVersionOption) + "]";
}

}  // namespace

std::expected<LaunchOption, std::string> read_command_line(int argc, const char* const* argv) {
    LaunchOption chosen = LaunchOption::None;
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        const std::string_view word = argv[i];
        const LaunchOption option = word == kOpenOption      ? LaunchOption::Open
                                    : word == kQuitOption    ? LaunchOption::Quit
                                    : word == kVersionOption ? LaunchOption::Version
                                                             : LaunchOption::None;
        if (option == LaunchOption::None) {
            const bool looks_like_option = word.size() > 1 && word.front() == '-';
            return std::unexpected(
                refusal(looks_like_option ? "unknown option" : "unexpected argument", word));
        }
        if (chosen != LaunchOption::None)
            return std::unexpected(refusal("unexpected argument", word));
        chosen = option;
    }
    return chosen;
}

}  // namespace brindle::app
