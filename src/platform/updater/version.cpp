/*
 * Parses and orders semantic versions. `parse_version` splits off build metadata at the first '+',
 * then the pre-release at the first '-' in what remains, then reads exactly three dot-separated
 * numbers. The comparison operator orders major, minor and patch before the pre-release
 * identifiers and never reads the build text. The helpers share the rules: identifiers are
 * non-empty runs of [0-9A-Za-z-], numbers carry no leading zeros and fit 64 bits, and numeric
 * identifiers compare by length, then text.
 */
#include "platform/updater/version.hpp"

#include <algorithm>
#include <charconv>

namespace brindle::platform::updater {
namespace {

// An empty text is not all digits, so an empty identifier is never treated as numeric.
bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part without leading zeros that fits 64 bits.
bool read_number(std::string_view text, std::uint64_t& out) {
    // A lone "0" passes but "01" does not; from_chars then refuses a value past 2^64−1 with
    // result_out_of_range.
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Dot-separated identifiers, none empty, each of [0-9A-Za-z-].
bool split_identifiers(std::string_view text, std::vector<std::string>& out) {
    // Each pass takes the text up to the next dot, so an empty text, "a..b" or a trailing dot
    // yields an empty part and fails; parts already appended stay in `out`.
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || !std::all_of(part.begin(), part.end(), identifier_char)) return false;
        out.emplace_back(part);
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_number = all_digits(a);
    const bool b_number = all_digits(b);
    if (a_number && b_number) {
        // No leading zeros, so the longer is the larger.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // Numeric identifiers come before alphanumeric ones.
    if (a_number != b_number)
        return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    // Both alphanumeric: plain byte order, so uppercase sorts before lowercase.
    return a.compare(b) <=> 0;
}

}  // namespace

// When all three numbers tie, a version without a pre-release is the greater, so 1.0.0 >
// 1.0.0-rc.1; `build` is never compared.
std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (auto order = major <=> other.major; order != 0) return order;
    if (auto order = minor <=> other.minor; order != 0) return order;
    if (auto order = patch <=> other.patch; order != 0) return order;
    if (prerelease.empty() != other.prerelease.empty())
        return prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Identifiers are compared pairwise; if all shared ones match, the longer list wins, so
    // 1.0.0-rc < 1.0.0-rc.1.
    const std::size_t shared = std::min(prerelease.size(), other.prerelease.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto order = compare_identifier(prerelease[i], other.prerelease[i]); order != 0)
            return order;
    }
    return prerelease.size() <=> other.prerelease.size();
}

std::expected<SemanticVersion, std::string> parse_version(std::string_view text) {
    const auto invalid = [&] {
        return std::unexpected("invalid version \"" + std::string(text) + "\"");
    };
    std::string_view rest = text;
    SemanticVersion version;
    // Build metadata is split off first, so a '-' inside it ("1.0.0+a-b") never starts a
    // pre-release; it is validated but kept as text, with leading zeros allowed.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        std::vector<std::string> build;
        if (!split_identifiers(rest.substr(plus + 1), build)) return invalid();
        version.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
    }
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        if (!split_identifiers(rest.substr(dash + 1), version.prerelease)) return invalid();
        for (const std::string& part : version.prerelease) {
            // Numeric pre-release identifiers may not have leading zeros ("rc.01" fails), unlike
            // build ones.
            if (all_digits(part) && part.size() > 1 && part[0] == '0') return invalid();
        }
        rest = rest.substr(0, dash);
    }
    std::uint64_t* const numbers[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return invalid();
        if (!read_number(rest.substr(0, dot), *numbers[i])) return invalid();
        // For the patch, substr(0, npos) has already taken the whole remainder.
        rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
    }
    return version;
}

}  // namespace brindle::platform::updater
