#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "models/json.hpp"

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
// Prints `json` and a newline on standard output and returns 0; when the output cannot be
// written, prints "write output: " and the system's text as the error and returns 1.
int succeed(std::string_view json);

// `text` as a whole unsigned decimal number that fits 64 bits; else the error `name` + " must be
// an unsigned 64-bit integer, not \"" + `text` + "\"".
std::expected<std::uint64_t, std::string> parse_count(std::string_view name, std::string_view text);

// Prints the time since `started` on standard error as "wall time: N ms", three decimals.
void print_wall_time(std::chrono::steady_clock::time_point started);

// Runs `work` (which returns a std::expected of a record `models::to_json` writes), prints its
// wall time, then succeeds with the record's JSON or fails with the error.
template <typename Work>
int run_timed(Work&& work) {
    const auto started = std::chrono::steady_clock::now();
    auto outcome = work();
    print_wall_time(started);
    if (!outcome) return fail(outcome.error());
    return succeed(models::to_json(*outcome));
}

}  // namespace brindle::bench

#define BRINDLE_BENCH_CONCAT_INNER(a, b) a##b
#define BRINDLE_BENCH_CONCAT(a, b) BRINDLE_BENCH_CONCAT_INNER(a, b)
#define BRINDLE_BENCH_COMMAND(name, usage, fn)                            \
    static const ::brindle::bench::CommandRegistrar BRINDLE_BENCH_CONCAT( \
        brindle_bench_cmd_, __LINE__)(name, usage, fn)
