#pragma once

#include <span>
#include <string>
#include <string_view>

namespace brindle::bench {

// A subcommand receives the words after its name and returns the process's exit status.
// Every subcommand follows one rule: on success it prints compact JSON on standard output and
// returns 0; on an error it prints the error text on standard error and returns 1 (see `fail`).
using CommandFn = int (*)(std::span<const std::string_view> args);

// Registers a subcommand at static-initialisation time; use BRINDLE_BENCH_COMMAND.
struct CommandRegistrar {
    CommandRegistrar(std::string_view name, std::string_view usage, CommandFn fn);
};

// Prints `text` as the error on standard error and returns 1.
int fail(std::string_view text);
// Prints `json` and a newline on standard output and returns 0, or 1 when the output cannot be
// written.
int succeed(std::string_view json);

}  // namespace brindle::bench

#define BRINDLE_BENCH_CONCAT_INNER(a, b) a##b
#define BRINDLE_BENCH_CONCAT(a, b) BRINDLE_BENCH_CONCAT_INNER(a, b)
#define BRINDLE_BENCH_COMMAND(name, usage, fn)                            \
    static const ::brindle::bench::CommandRegistrar BRINDLE_BENCH_CONCAT( \
        brindle_bench_cmd_, __LINE__)(name, usage, fn)
