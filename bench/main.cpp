// brindle-bench: runs parts of the system by hand and measures them.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "command.hpp"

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
    std::cout << json << "\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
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
