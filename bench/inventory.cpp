// brindle-bench inventory: a store folder's inventory as the application serves it, from the
// cache in the data directory of $HOME when one is there, else built and cached.

#include <chrono>
#include <cstdio>

#include "command.hpp"
#include "dev_stores/lifecycle.hpp"
#include "models/json.hpp"

namespace brindle::bench {
namespace {

int inventory_command(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench inventory PATH");
    const auto started = std::chrono::steady_clock::now();
    auto result = dev_stores::list_entries_for_path(args[0]);
    const std::chrono::duration<double, std::milli> wall =
        std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "wall time: %.3f ms\n", wall.count());
    if (!result) return fail(result.error());
    return succeed(models::to_json(*result));
}

BRINDLE_BENCH_COMMAND("inventory", "inventory PATH", inventory_command);

}  // namespace
}  // namespace brindle::bench
