#include "support/run_bench.hpp"

#include <stdexcept>

namespace brindle::testing {

BenchRun run_bench(const std::vector<std::string>& args,
                   const std::vector<platform::EnvOverride>& env) {
    auto run = platform::run_process({.program = BRINDLE_BENCH_PATH, .args = args, .env = env});
    if (!run) throw std::runtime_error("run " BRINDLE_BENCH_PATH ": " + run.error());
    return {run->exit_code, std::move(run->stdout_bytes), std::move(run->stderr_bytes)};
}

}  // namespace brindle::testing
