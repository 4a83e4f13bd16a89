// `profiles.ini` parsing: Firefox's file names the folders whose caches are offered for removal,
// so whatever it says, each profile's cache folder lies strictly below the browser's cache folder
// or is that folder itself, never outside it.

#include <cstddef>
#include <cstdint>

#include "paths/components.hpp"
#include "scanner/browser/profiles.hpp"
#include "support.hpp"

using namespace brindle;
namespace profiles = scanner::browser::profiles;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path root = "/home/u/.mozilla/firefox";
    const std::filesystem::path cache = "/home/u/.cache/mozilla/firefox";
    for (const profiles::FirefoxProfile& profile :
         profiles::firefox_profiles(fuzz::input(data, size), root)) {
        fuzz::require(!profile.folder.empty(), "a profile names a folder");
        auto relative = profiles::relative_part(profile.folder, root);
        if (!relative) continue;
        fuzz::require(!relative->is_absolute(), "a cache folder is relative to the cache");
        for (const auto& part : *relative) {
            fuzz::require(part != "." && part != "..", "a cache folder never climbs out");
        }
        const std::filesystem::path folder = relative->empty() ? cache : cache / *relative;
        fuzz::require(paths::is_within(folder.native(), cache.native()),
                      "a cache folder lies in the cache");
    }
    return 0;
}
