#pragma once

#include <string>
#include <vector>

#include "platform/process.hpp"

namespace brindle::testing {

// How one run of the benchmark program ended: its exit status (-1 when a signal ended it) and
// the raw bytes of its standard output and standard error.
struct BenchRun {
    int exit_code = 0;
    std::string out;
    std::string err;
};

// Runs the benchmark program built with the tests with `args` after its name and `env` applied
// to the child's environment only (point HOME at a temporary folder here), and waits for it.
// Throws std::runtime_error when the program cannot be started.
BenchRun run_bench(const std::vector<std::string>& args,
                   const std::vector<platform::EnvOverride>& env = {});

}  // namespace brindle::testing
