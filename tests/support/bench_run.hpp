#pragma once

#include <string>
#include <vector>

namespace brindle::testing {

// What one run of `brindle-bench` gave.
struct BenchRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `brindle-bench` with `words` (none may hold a single quote) in the current environment,
// its standard output and error caught in temporary files.
BenchRun run_bench(const std::vector<std::string>& words);

}  // namespace brindle::testing
