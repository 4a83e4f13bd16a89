#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::platform::updater {

// A semantic version, MAJOR.MINOR.PATCH with an optional pre-release ("-rc.1") and build
// metadata ("+abc"). Ordered by precedence: build metadata carries no weight, and a pre-release
// comes before its release.
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;
    std::string build;

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const {
        return (*this <=> other) == std::strong_ordering::equal;
    }
};

// Reads `text` as a semantic version, strictly: no leading "v", no blanks, no leading zeros in
// numbers, no empty identifiers. Fails with "invalid version \"TEXT\"".
std::expected<SemanticVersion, std::string> parse_version(std::string_view text);

}  // namespace brindle::platform::updater
