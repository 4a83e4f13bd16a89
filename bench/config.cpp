// brindle-bench config [FILE]: the configuration the application would read, from FILE instead
// of the data directory's config.json when one is given.

#include <filesystem>

#include "command.hpp"
#include "config/config.hpp"

namespace brindle::bench {
namespace {

int config_command(std::span<const std::string_view> args) {
    if (args.size() > 1) return fail("usage: brindle-bench config [FILE]");
    auto config = args.empty()
                      ? config::read_app_config()
                      : config::read_app_config_file(std::filesystem::path(std::string(args[0])));
    if (!config) return fail(config.error());
    return succeed(json::write(*config));
}

}  // namespace

BRINDLE_BENCH_COMMAND("config", "config [FILE]", config_command);

}  // namespace brindle::bench
