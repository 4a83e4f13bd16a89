#include "support/bench_run.hpp"

#include <sys/wait.h>

#include <cstdlib>

#include "support/temp_home.hpp"

namespace brindle::testing {

namespace {

std::string quoted(const std::string& word) { return "'" + word + "'"; }

}  // namespace

BenchRun run_bench(const std::vector<std::string>& words) {
    TempDir io;
    std::string command = quoted(BRINDLE_BENCH_PATH);
    for (const auto& word : words) command += " " + quoted(word);
    command += " >" + quoted((io / "out").string()) + " 2>" + quoted((io / "err").string());
    const int raw = std::system(command.c_str());
    BenchRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_text(io / "out");
    run.err = read_text(io / "err");
    return run;
}

}  // namespace brindle::testing
