#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::testing {

// A folder of stand-in command-line programs (browsers, `osascript`) for tests that put it on
// PATH. Each program records its arguments, each exactly as given, and exits with the status it
// was given. A program started detached may record after its start returns: `args` waits.
class FakeTools {
  public:
    // Adds the program `name`, replacing one added before.
    void add(const std::string& name, int exit_code = 0);
    // The folder followed by the system's tools, which the stand-ins use; or the folder alone.
    std::string search_path(bool alone = false) const;
    // Whether the program has recorded a run.
    bool ran(const std::string& name) const;
    // The arguments of the program's run in order, waiting up to 10 s for it to record them.
    std::vector<std::string> args(const std::string& name) const;

  private:
    TempDir bin_;
};

}  // namespace brindle::testing
