// brindle-bench: runs parts of the system by hand and measures them.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "command.hpp"
#include "platform/file_stat.hpp"

namespace brindle::bench {
namespace {

struct Entry {
    std::string usage;
    CommandFn fn;
};

std::map<std::string, Entry, std::less<>>& registry() {
    static std::map<std::string, Entry, std::less<>> commands;
    return commands;
}

void print_usage() {
    std::cerr << "usage: brindle-bench COMMAND [ARGS...]\n";
    for (const auto& [name, entry] : registry()) std::cerr << "  " << entry.usage << "\n";
}

}  // namespace

CommandRegistrar::CommandRegistrar(std::string_view name, std::string_view usage, CommandFn fn) {
    registry().emplace(std::string(name), Entry{std::string(usage), fn});
}

int fail(std::string_view text) {
    std::cerr << text << "\n";
    return 1;
}

int succeed(std::string_view json) {
    // Written straight to the descriptor, so that a failure is known with its cause.
    std::cout.flush();
    std::string text(json);
    text.push_back('\n');
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("write output: " + brindle::platform::error_text(errno));
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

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

void print_wall_time(std::chrono::steady_clock::time_point started) {
    const std::chrono::duration<double, std::milli> wall =
        std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "wall time: %.3f ms\n", wall.count());
}

}  // namespace brindle::bench

int main(int argc, char** argv) {
    using namespace brindle::bench;
    if (argc < 2) {
        print_usage();
        return 1;
    }
    auto it = registry().find(std::string_view(argv[1]));
    if (it == registry().end()) {
        print_usage();
        return fail(std::string("unknown command: ") + argv[1]);
    }
    std::vector<std::string_view> args(argv + 2, argv + argc);
    return it->second.fn(args);
}
