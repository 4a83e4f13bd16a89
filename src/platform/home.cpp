#include "platform/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "paths/components.hpp"
#include "platform/env.hpp"

namespace brindle::platform {

namespace {

// One spelling of the home for everything built on it: items, requests and the protected folders
// are compared as texts, so "/home//u/" and "/home/u" must not both appear.
std::filesystem::path normalised(std::string_view home) {
    return std::filesystem::path(paths::with_single_separators(home));
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
    // A relative home would put the Trash, the logs and every refusal in whatever folder the
    // process runs in.
    if (auto home = env_value("HOME"); home && !home->empty()) {
        if (!home->starts_with('/')) return std::nullopt;
        return normalised(*home);
    }
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir != '/') return std::nullopt;
    return normalised(found->pw_dir);
}

}  // namespace brindle::platform
