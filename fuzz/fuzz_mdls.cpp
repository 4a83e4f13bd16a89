// `mdls` output parsing: a last use and a version, each or neither. A version is one value: no
// NUL or line feed in it, never a spelling of null, its quotes trimmed.

#include <cstddef>
#include <cstdint>

#include "scanner/dormant_apps.hpp"
#include "support.hpp"
#include "text/lower.hpp"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto info = scanner::dormant_apps::parse_mdls_output(fuzz::input(data, size));
    if (!info.version) return 0;
    const std::string& version = *info.version;
    fuzz::require(
        version.find('\0') == std::string::npos && version.find('\n') == std::string::npos,
        "a version is one value");
    fuzz::require(!text::equal_ignoring_ascii_case(version, "null") &&
                      !text::equal_ignoring_ascii_case(version, "(null)"),
                  "null is no version");
    fuzz::require(!version.starts_with('"') && !version.ends_with('"'),
                  "a version's quotes are trimmed");
    return 0;
}
