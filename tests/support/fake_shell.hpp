#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

namespace brindle::testing {

// An executable script standing in for the user's login shell: it records its arguments, its
// physical working directory and what it reads on standard input into files of its own folder,
// then runs `body` (plain sh). A real login shell resets PATH and reads the start-up files of the
// system and the home, so tests use this stand-in; only the test of the shells' own start-up
// output runs real ones.
class FakeShell {
  public:
    explicit FakeShell(const std::string& body = "exit 0\n");

    // The script's path, to be used as SHELL.
    std::filesystem::path path() const { return dir_ / "shell"; }
    // Whether the script has been started at all.
    bool ran() const;
    // The arguments after the program name of the last run, in order.
    std::vector<std::string> args() const;
    // The working directory of the last run, with links resolved.
    std::string cwd() const;
    // What the last run read on standard input.
    std::string stdin_text() const;

  private:
    TempDir dir_;
};

}  // namespace brindle::testing
