#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace brindle::scanner {

// What a scanner is lent of the scope: the scope's paths, or none for a full scan. An empty span
// is a scoped scan with no paths, which touches nothing; it is not a full scan.
using ScopeList = std::optional<std::span<const std::filesystem::path>>;

// What one scan covers: the whole category, or only what touches one of a list of absolute paths.
struct ScanScope {
    struct Full {};
    struct Paths {
        std::vector<std::filesystem::path> paths;
    };

    std::variant<Full, Paths> form;

    // A full scan.
    static ScanScope full() { return ScanScope{Full{}}; }
    // A scan limited to `paths`; an empty list reports nothing.
    static ScanScope of_paths(std::vector<std::filesystem::path> paths) {
        return ScanScope{Paths{std::move(paths)}};
    }

    // True for the whole category.
    bool is_full() const { return std::holds_alternative<Full>(form); }
    // The list a scanner receives: the paths, or none for a full scan. Valid while this lives.
    ScopeList list() const {
        if (const auto* p = std::get_if<Paths>(&form)) return std::span(p->paths);
        return std::nullopt;
    }
};

}  // namespace brindle::scanner
