#include "paths/components.hpp"

namespace brindle::paths {

ComponentCursor::ComponentCursor(std::string_view path)
    : path_(path), root_pending_(!path.empty() && path.front() == '/') {}

std::optional<std::string_view> ComponentCursor::next() {
    if (root_pending_) {
        root_pending_ = false;
        pos_ = 1;
        return path_.substr(0, 1);
    }
    while (pos_ < path_.size()) {
        std::size_t end = path_.find('/', pos_);
        if (end == std::string_view::npos) end = path_.size();
        const std::string_view part = path_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (!part.empty() && part != ".") return part;
    }
    return std::nullopt;
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    ComponentCursor cursor(path);
    while (auto part = cursor.next()) out.push_back(*part);
    return out;
}

bool is_within(std::string_view path, std::string_view root) {
    ComponentCursor inner(path);
    ComponentCursor outer(root);
    while (auto part = outer.next()) {
        if (inner.next() != part) return false;
    }
    return true;
}

std::optional<std::string_view> last_component(std::string_view path) {
    const auto parts = components(path);
    if (parts.empty() || parts.back() == "/") return std::nullopt;
    return parts.back();
}

namespace {

// The first `count` components of `parts`, with single separators.
std::string joined(const std::vector<std::string_view>& parts, std::size_t count) {
    const bool absolute = !parts.empty() && parts.front() == "/";
    std::string out = absolute ? "/" : "";
    for (std::size_t i = absolute ? 1 : 0; i < count; ++i) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string with_single_separators(std::string_view path) {
    const auto parts = components(path);
    return joined(parts, parts.size());
}

std::optional<std::string> parent(std::string_view path) {
    const auto parts = components(path);
    if (parts.size() < 2) return std::nullopt;
    return joined(parts, parts.size() - 1);
}

}  // namespace brindle::paths
