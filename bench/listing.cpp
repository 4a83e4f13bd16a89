// brindle-bench listing / files: a folder's listing (cached in the data directory of $HOME, as
// the application caches it) and one page of its files.

#include <string>

#include "command.hpp"
#include "dev_stores/listing.hpp"

namespace brindle::bench {
namespace {

int listing_command(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench listing PATH");
    return run_timed([&] { return dev_stores::list_folders_for_path(args[0]); });
}

int files_command(std::span<const std::string_view> args) {
    if (args.size() != 3) return fail("usage: brindle-bench files PATH OFFSET LIMIT");
    auto offset = parse_count("OFFSET", args[1]);
    if (!offset) return fail(offset.error());
    auto limit = parse_count("LIMIT", args[2]);
    if (!limit) return fail(limit.error());
    return run_timed(
        [&] { return dev_stores::list_files_page(std::string(args[0]), *offset, *limit); });
}

BRINDLE_BENCH_COMMAND("listing", "listing PATH", listing_command);
BRINDLE_BENCH_COMMAND("files", "files PATH OFFSET LIMIT", files_command);

}  // namespace
}  // namespace brindle::bench
