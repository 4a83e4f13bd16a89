#include "paths/components.hpp"

#include <algorithm>

namespace brindle::paths {

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    size_t i = 0;
    if (!path.empty() && path.front() == '/') {
        out.emplace_back(path.substr(0, 1));
        i = path.find_first_not_of('/');
        if (i == std::string_view::npos) return out;
    }
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(i, end - i);
        if (!part.empty() && part != ".") out.push_back(part);
        i = end + 1;
    }
    return out;
}

bool is_within(std::string_view path, std::string_view root) {
    const auto inner = components(path);
    const auto outer = components(root);
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

std::optional<std::string_view> last_component(std::string_view path) {
    const auto parts = components(path);
    if (parts.empty() || parts.back() == "/") return std::nullopt;
    return parts.back();
}

std::optional<std::string> parent(std::string_view path) {
    const auto parts = components(path);
    const bool absolute = !parts.empty() && parts.front() == "/";
    if (parts.size() < 2) return std::nullopt;
    std::string out = absolute ? "/" : "";
    for (std::size_t i = absolute ? 1 : 0; i + 1 < parts.size(); ++i) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += parts[i];
    }
    return out;
}

}  // namespace brindle::paths
