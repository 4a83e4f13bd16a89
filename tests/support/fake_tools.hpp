#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::testing {

// A folder of stand-in command-line programs (browsers, `osascript`, `mdls`, `ps`), put first on
// PATH while the object lives. A recording program records its arguments, each exactly as
// given, and exits with the status it was given; one started detached may record after its
// start returns: `args` waits. A script program runs the plain sh it was given.
class FakeTools {
  public:
    FakeTools();

    // Adds the recording program `name`, replacing one added before.
    void add(const std::string& name, int exit_code = 0);
    // Adds the program `name` as a /bin/sh script running `body`, replacing one added before.
    void add(const std::string& name, const std::string& body);
    // The folder, where tests may also keep files the scripts read.
    const std::filesystem::path& dir() const { return bin_.path(); }
    // The folder followed by the system's tools, which the stand-ins use; or the folder alone.
    std::string search_path(bool alone = false) const;
    // Whether the program has recorded a run.
    bool ran(const std::string& name) const;
    // The arguments of the program's run in order, waiting up to 10 s for it to record them.
    std::vector<std::string> args(const std::string& name) const;

  private:
    TempDir bin_;
    ScopedEnv path_;
};

}  // namespace brindle::testing
