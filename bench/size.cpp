// brindle-bench size PATH: measures one directory tree as the deletion service does.

#include <chrono>

#include "command.hpp"
#include "json/strict.hpp"
#include "platform/file_stat.hpp"
#include "scanner/util.hpp"

namespace brindle::bench {
namespace {

int run_size(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench size PATH");
    const std::string root(args[0]);
    // The walk counts a root it cannot reach as an empty tree; a figure of 0 for it would pass
    // for a measurement.
    if (auto reached = platform::file_stat(root, true); !reached)
        return fail("measure " + root + ": " + reached.error());
    const auto start = std::chrono::steady_clock::now();
    const scanner::util::DirSize size = scanner::util::dir_size_cached(root);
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
