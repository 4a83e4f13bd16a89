// brindle-bench listing / files: a folder's listing (cached in the data directory of $HOME, as
// the application caches it) and one page of its files.

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <string>

#include "command.hpp"
#include "dev_stores/listing.hpp"
#include "models/json.hpp"

namespace brindle::bench {
namespace {

std::expected<std::uint64_t, std::string> parse_count(std::string_view name,
                                                      std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::unexpected(std::string(name) + " must be an unsigned 64-bit integer, not \"" +
                               std::string(text) + "\"");
    }
    return value;
}

// Runs `work`, prints its wall time on standard error, and its JSON or its error.
template <typename Work>
int timed(Work&& work) {
    const auto started = std::chrono::steady_clock::now();
    auto outcome = work();
    const std::chrono::duration<double, std::milli> wall =
        std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "wall time: %.3f ms\n", wall.count());
    if (!outcome) return fail(outcome.error());
    return succeed(models::to_json(*outcome));
}

int listing_command(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench listing PATH");
    return timed([&] { return dev_stores::list_folders_for_path(args[0]); });
}

int files_command(std::span<const std::string_view> args) {
    if (args.size() != 3) return fail("usage: brindle-bench files PATH OFFSET LIMIT");
    auto offset = parse_count("OFFSET", args[1]);
    if (!offset) return fail(offset.error());
    auto limit = parse_count("LIMIT", args[2]);
    if (!limit) return fail(limit.error());
    return timed(
        [&] { return dev_stores::list_files_page(std::string(args[0]), *offset, *limit); });
}

BRINDLE_BENCH_COMMAND("listing", "listing PATH", listing_command);
BRINDLE_BENCH_COMMAND("files", "files PATH OFFSET LIMIT", files_command);

}  // namespace
}  // namespace brindle::bench
