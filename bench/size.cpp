// brindle-bench size PATH: measures one directory tree as the deletion service does.

#include <chrono>

#include "command.hpp"
#include "json/strict.hpp"
#include "scanner/util.hpp"

namespace brindle::bench {
namespace {

int run_size(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench size PATH");
    const auto start = std::chrono::steady_clock::now();
    const scanner::util::DirSize size = scanner::util::dir_size_cached(std::string(args[0]));
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    json::Value out = json::Value::object();
    out["bytes"] = size.bytes;
    out["entries"] = size.entries;
    out["seconds"] = seconds.count();
    out["pauses"] = size.pauses;
    return succeed(json::dump(out));
}

}  // namespace

BRINDLE_BENCH_COMMAND("size", "size PATH", run_size);

}  // namespace brindle::bench
