#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/scan.hpp"

namespace brindle::dev_stores {

// The DevStores category's scanner: one Review, deletable item per detected store folder, in
// registry order and then each store's `detect` order, with the stable id of the root's kind
// and path text, its label as name and its description. A root is skipped when it is on the
// never-touch list, excluded by `exclude_paths`, outside every scope path (component by
// component; with `scope` given, an empty list keeps nothing), already reported by an earlier
// root with the same path text, or measures 0 bytes. Records where each root it measures led
// (`places::Visit`), for the deletions of its item and entries. Never fails.
std::expected<std::vector<models::ScanItem>, std::string> scan_roots(
    const std::filesystem::path& home, std::span<const std::string> exclude_paths,
    std::optional<std::span<const std::filesystem::path>> scope);

// The path text of every root every store detects under `home`, empty folders included, in
// registry order and `detect` order, not de-duplicated. Measures nothing.
std::vector<std::string> known_store_exclude_strings(const std::filesystem::path& home);

}  // namespace brindle::dev_stores
