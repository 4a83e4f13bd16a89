// brindle-bench inventory: a store folder's inventory as the application serves it, from the
// cache in the data directory of $HOME when one is there, else built and cached.

#include "command.hpp"
#include "dev_stores/lifecycle.hpp"

namespace brindle::bench {
namespace {

int inventory_command(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench inventory PATH");
    return run_timed([&] { return dev_stores::list_entries_for_path(args[0]); });
}

BRINDLE_BENCH_COMMAND("inventory", "inventory PATH", inventory_command);

}  // namespace
}  // namespace brindle::bench
