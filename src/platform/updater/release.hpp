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

// The program a release's signature names, and the name its executable is published under.
inline constexpr std::string_view kReleaseProgram = "brindle";

// What a signature's trusted comment says it was signed for. The comment is fields separated by
// tabs: one naming the release, "PROGRAM VERSION PLATFORM" ("brindle 0.1.6 linux-x86_64"),
// beside which may stand those minisign writes itself ("timestamp:N", "file:NAME", "hashed").
struct SignedRelease {
    std::string program;
    std::string version;
    std::string platform;
    std::optional<std::string> file;
};

// Reads a trusted comment in that form. Fails with "the signature's trusted comment " and what
// it lacks or holds besides.
std::expected<SignedRelease, std::string> read_signed_release(std::string_view trusted_comment);

// Whether a signature whose trusted comment is `trusted_comment` was made for `version` of this
// program on `platform`, and, when it names a file, for the program's own. Fails with the read's
// text or "the signature's trusted comment names " and each part that differs ("version 0.1.4,
// not 9.9.9").
std::expected<void, std::string> check_signed_release(std::string_view trusted_comment,
                                                      std::string_view version,
                                                      std::string_view platform);

}  // namespace brindle::platform::updater
