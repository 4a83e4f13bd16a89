#include "platform/updater/release.hpp"

#include "platform/updater/version.hpp"
#include "text/date.hpp"

namespace brindle::platform::updater {

const json::Table<PlatformRelease>& json_table(json::Tag<PlatformRelease>) {
    // Never destroyed: detached threads may still read records while the process exits.
    static const auto& table = *new json::Table<PlatformRelease>(
        "PlatformRelease", {
                               json::field("url", &PlatformRelease::url),
                               json::field("signature", &PlatformRelease::signature),
                           });
    return table;
}

const json::Table<ReleaseManifest>& json_table(json::Tag<ReleaseManifest>) {
    static const auto& table = *new json::Table<ReleaseManifest>(
        "ReleaseManifest", {
                               json::field("version", &ReleaseManifest::version),
                               json::field("notes", &ReleaseManifest::notes, json::kMayBeAbsent),
                               json::field("pub_date", &ReleaseManifest::pub_date),
                               json::field("platforms", &ReleaseManifest::platforms),
                           });
    return table;
}

std::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view text) {
    const auto invalid = [](std::string why) {
        return std::unexpected("invalid release manifest: " + why);
    };
    auto manifest = json::read_text<ReleaseManifest>(text);
    if (!manifest) return invalid(manifest.error());
    if (auto version = parse_version(manifest->version); !version) return invalid(version.error());
    if (!text::unix_seconds_from_rfc3339(manifest->pub_date))
        return invalid("pub_date \"" + manifest->pub_date + "\" is not an RFC 3339 date-time");
    return manifest;
}

std::string_view this_platform() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

}  // namespace brindle::platform::updater
