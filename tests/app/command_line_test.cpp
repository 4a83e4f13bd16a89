/*
 * Checks `read_command_line` against argument lists built the way a real launch passes them. No
 * word gives `None`, and a single `--open`, `--quit` or `--version` gives its option. Every other
 * list is refused with one error line that names the first word not taken and ends with the usage
 * text.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindle::app {
namespace {

std::expected<LaunchOption, std::string> read(std::vector<const char*> words) {
    // The program name comes first, so the words under test start at argv[1].
    words.insert(words.begin(), "brindle");
    // A null ends the list as in a real argv, and argc leaves it out. For example, {"--open"}
    // becomes three entries and argc 2.
    words.push_back(nullptr);
    return read_command_line(static_cast<int>(words.size()) - 1, words.data());
}

TEST(CommandLine, TakesNothingOrOneOfItsOptions) {
    EXPECT_EQ(read({}), LaunchOption::None);
    EXPECT_EQ(read({"--open"}), LaunchOption::Open);
    EXPECT_EQ(read({"--quit"}), LaunchOption::Quit);
    EXPECT_EQ(read({"--version"}), LaunchOption::Version);
    // An argc of 0 with a null argv must still read as no option.
    EXPECT_EQ(read_command_line(0, nullptr), LaunchOption::None);
}

// Anything else is refused in one line that names the first word it does not take.
TEST(CommandLine, RefusesAnythingElseNamingTheFirstWordItDoesNotTake) {
    const std::string usage = "; usage: brindle [--open | --quit | --version]";
    struct Case {
        std::vector<const char*> words;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--no-such-option"}, R"(brindle: unknown option "--no-such-option")"},
        {{"-x"}, R"(brindle: unknown option "-x")"},
        {{"--help"}, R"(brindle: unknown option "--help")"},
        {{"--open=1"}, R"(brindle: unknown option "--open=1")"},
        {{"--OPEN"}, R"(brindle: unknown option "--OPEN")"},
        {{"file.txt"}, R"(brindle: unexpected argument "file.txt")"},
        {{"-"}, R"(brindle: unexpected argument "-")"},
        {{""}, R"(brindle: unexpected argument "")"},
        {{"--open", "extra"}, R"(brindle: unexpected argument "extra")"},
        {{"--open", "--quit"}, R"(brindle: unexpected argument "--quit")"},
        {{"--quit", "--quit"}, R"(brindle: unexpected argument "--quit")"},
        {{"--version", "--open"}, R"(brindle: unexpected argument "--open")"},
        {{"--version=1"}, R"(brindle: unknown option "--version=1")"},
        {{"--open", "--bogus"}, R"(brindle: unknown option "--bogus")"},
        {{"a", "--bogus"}, R"(brindle: unexpected argument "a")"},
        // Still one line, the word shown exactly.
        {{"--x\nrm -rf"}, R"(brindle: unknown option "--x\nrm -rf")"},
        {{"two words"}, R"(brindle: unexpected argument "two words")"},
    };
    for (const Case& c : cases) {
        const auto read_back = read(c.words);
        // Stops the test before `error()` is read on a result that holds a value.
        ASSERT_FALSE(read_back.has_value()) << c.error;
        EXPECT_EQ(read_back.error(), c.error + usage);
        // A newline inside the refused word has to show up escaped, as a backslash and an n, so
        // the message stays on one line.
        EXPECT_EQ(read_back.error().find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace brindle::app
