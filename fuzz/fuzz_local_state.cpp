// `Local State` parsing: the profiles of a Chromium-family browser. Malformed text gives no
// profile; a profile's last use, when given, lies in the plausible window around now.

#include <cstddef>
#include <cstdint>

#include "json/strict.hpp"
#include "scanner/browser/profiles.hpp"
#include "support.hpp"
#include "text/lossy.hpp"

using namespace brindle;
namespace profiles = scanner::browser::profiles;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::input(data, size);
    constexpr std::int64_t now = 1'765'000'000;
    const auto found = profiles::chromium_profiles(text, now);
    if (!found.empty())
        fuzz::require(json::parse(text).has_value(), "malformed text gives no profile");
    for (const auto& [folder, info] : found) {
        fuzz::require(text::is_valid_utf8(folder) && text::is_valid_utf8(info.display_name),
                      "names are valid UTF-8");
        if (info.last_active) {
            fuzz::require(
                *info.last_active >= now - 946'080'000 && *info.last_active <= now + 86'400,
                "a last use lies in the plausible window");
        }
    }
    return 0;
}
