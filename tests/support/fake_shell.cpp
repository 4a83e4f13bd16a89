/*
 * Builds a sh script in its own temporary folder that logs its arguments, its physical working
 * directory and its standard input into a record subfolder, then runs the caller's body. The
 * accessors read those logs back from the files the last run wrote.
 */
#include "support/fake_shell.hpp"

#include <cstdlib>
#include <sstream>

namespace brindle::testing {

namespace fs = std::filesystem;

FakeShell::FakeShell(const std::string& body) {
    const std::string record = (dir_ / "record").string();
    make_dir(record);
    // Each argument on its own line between brackets, so blanks and quotes stay visible.
    write_text(path(),
               "#!/bin/sh\n"
               "record='" +
                   record +
                   "'\n"
                   "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$record/args\"\n"
                   "pwd -P > \"$record/cwd\"\n"
                   "cat > \"$record/stdin\"\n" +
                   body);
    // The owner gets execute permission, so the path can be started directly as SHELL.
    fs::permissions(path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

bool FakeShell::ran() const { return fs::exists(dir_ / "record" / "args"); }

std::vector<std::string> FakeShell::args() const {
    std::vector<std::string> words;
    std::istringstream in(read_text(dir_ / "record" / "args"));
    for (std::string line; std::getline(in, line);) {
        // Each line the script wrote should be bracketed. A line that is not, such as either half
        // of an argument that holds a newline, is kept with a leading "?" so the split shows.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            words.push_back(line.substr(1, line.size() - 2));
        else
            words.push_back("?" + line);
    }
    return words;
}

std::string FakeShell::cwd() const {
    std::string text = read_text(dir_ / "record" / "cwd");
    // Strips the newline that pwd ends its output with.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string FakeShell::stdin_text() const { return read_text(dir_ / "record" / "stdin"); }

}  // namespace brindle::testing
