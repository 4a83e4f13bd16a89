#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/table.hpp"

// The release manifest the updater's endpoint serves:
// {"version":"X.Y.Z","notes":TEXT|null,"pub_date":RFC3339,
//  "platforms":{"linux-x86_64":{"url":HTTPS,"signature":MINISIGN_TEXT}}}
namespace brindle::platform::updater {

// One platform's build of the release: where to fetch the executable and the text of its
// minisign signature file.
struct PlatformRelease {
    std::string url;
    std::string signature;
};

struct ReleaseManifest {
    std::string version;
    std::optional<std::string> notes;
    std::string pub_date;
    std::map<std::string, PlatformRelease> platforms;
};

const json::Table<PlatformRelease>& json_table(json::Tag<PlatformRelease>);
const json::Table<ReleaseManifest>& json_table(json::Tag<ReleaseManifest>);

// Reads a release manifest strictly: its field tables, a semantic version and an RFC 3339
// `pub_date`. Fails with "invalid release manifest: " and
// the reason.
std::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view text);

// The platforms key of this build: "linux-" and the processor ("x86_64", "aarch64").
std::string_view this_platform();

}  // namespace brindle::platform::updater
