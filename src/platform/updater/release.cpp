/*
 * Reads and checks the updater's release data: the JSON manifest the endpoint serves, through
 * field tables used by json::read_text, and the trusted comment of a build's minisign signature.
 * read_release_manifest adds a version check and a date check to the table read.
 * read_signed_release splits a trusted comment into tab-separated fields, taking exactly one
 * release line and each minisign field at most once. check_signed_release compares what that read
 * names with the program, version and platform expected, and gathers every mismatch into one
 * message. split and quoted serve the comment parsing and the error texts.
 */
#include "platform/updater/release.hpp"

#include <utility>
#include <vector>

#include "platform/updater/version.hpp"
#include "text/date.hpp"
#include "text/lossy.hpp"

namespace brindle::platform::updater {
namespace {

// Starts every error from the trusted-comment functions, so a caller sees the same form whether
// reading or comparing failed.
constexpr std::string_view kCommentIs = "the signature's trusted comment ";

// The parts of `text` between `separator`s, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        // Example: "a\tb\t" gives "a", "b" and "". An empty text gives one empty part, which
        // read_signed_release then rejects as an unknown field.
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        // Skips the separator too; a trailing separator leaves an empty text, whose next pass adds
        // the final empty part.
        text.remove_prefix(end + 1);
    }
}

// `text` in quotes, fit to stand in a message: control characters as \xNN, invalid UTF-8 as
// U+FFFD.
std::string quoted(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "\"";
    // Bytes are escaped after the lossy UTF-8 pass, so U+FFFD stays as its own bytes; only the C0
    // control range and DEL are rewritten.
    for (const char c : text::lossy_utf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            // Example: a tab (0x09) becomes \x09, high nibble 0 then low nibble 9.
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Empty text counts as not all digits, so "timestamp:" with nothing after it is not taken as a
// timestamp and is rejected as an unknown field.
bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

// Maps the two keys of one entry under "platforms"; neither key is marked kMayBeAbsent.
const json::Table<PlatformRelease>& json_table(json::Tag<PlatformRelease>) {
    // Never destroyed: detached threads may still read records while the process exits.
    static const auto& table = *new json::Table<PlatformRelease>(
        "PlatformRelease", {
                               json::field("url", &PlatformRelease::url),
                               json::field("signature", &PlatformRelease::signature),
                           });
    return table;
}

// Only notes carries kMayBeAbsent; platforms maps each platform key, such as this_platform()
// returns, to a PlatformRelease read through the table above.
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
    // Both fields are plain strings to the table, so their format is checked here. The parsed
    // version is dropped; Updater::check parses it again and dereferences the result unchecked,
    // relying on this test.
    if (auto version = parse_version(manifest->version); !version) return invalid(version.error());
    if (!text::unix_seconds_from_rfc3339(manifest->pub_date))
        return invalid("pub_date \"" + manifest->pub_date + "\" is not an RFC 3339 date-time");
    return manifest;
}

// Chosen at compile time from the target processor; any other target still builds and returns
// "linux-unknown".
std::string_view this_platform() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

std::expected<SignedRelease, std::string> read_signed_release(std::string_view trusted_comment) {
    const auto invalid = [](std::string why) {
        return std::unexpected(std::string(kCommentIs) + why);
    };
    std::optional<SignedRelease> release;
    std::optional<std::string> file;
    bool timestamp = false;
    bool hashed = false;
    // Each field is tried in order: a timestamp with digits, a file with a name, the bare word
    // hashed, then three non-empty space-separated words as the release. Example: "prog 1.0
    // linux-x86_64\ttimestamp:17\tfile:prog" yields that release with file "prog".
    for (const std::string_view field : split(trusted_comment, '\t')) {
        const std::vector<std::string_view> words = split(field, ' ');
        bool repeated = false;
        // 10 is the length of "timestamp:"; "timestamp:12x" fails the digit test and falls through
        // to rejection.
        if (field.starts_with("timestamp:") && all_digits(field.substr(10))) {
            // std::exchange returns the old flag, so only a second timestamp marks the field
            // repeated.
            repeated = std::exchange(timestamp, true);
        } else if (field.starts_with("file:") && field.size() > 5) {
            repeated = file.has_value();
            file = std::string(field.substr(5));
        } else if (field == "hashed") {
            repeated = std::exchange(hashed, true);
        } else if (words.size() == 3 && !words[0].empty() && !words[1].empty() &&
                   !words[2].empty()) {
            repeated = release.has_value();
            release = SignedRelease{.program = std::string(words[0]),
                                    .version = std::string(words[1]),
                                    .platform = std::string(words[2]),
                                    .file = {}};
        } else {
            return invalid("holds " + quoted(field) +
                           ", which is neither the release nor a field minisign writes");
        }
        // Tested after the assignment; the error names the text of the second occurrence.
        if (repeated) return invalid("holds a second " + quoted(field));
    }
    // The release line is the only field required; timestamp, file and hashed may all be absent.
    if (!release) {
        return invalid("names no release (\"" + std::string(kReleaseProgram) +
                       " VERSION PLATFORM\")");
    }
    // Moved in after the loop, so a file field counts the same whether it stands before or after
    // the release line.
    release->file = std::move(file);
    return *release;
}

std::expected<void, std::string> check_signed_release(std::string_view trusted_comment,
                                                      std::string_view version,
                                                      std::string_view platform) {
    auto release = read_signed_release(trusted_comment);
    // Read errors already begin with kCommentIs and pass through unchanged.
    if (!release) return std::unexpected(std::move(release.error()));
    // Collects every mismatch, joined by "; ", rather than stopping at the first. Example: a
    // comment naming version 0.1.4 where 9.9.9 is expected, with the platform right, gives `names
    // version "0.1.4", not "9.9.9"`.
    std::string differences;
    const auto differ = [&](std::string_view part, std::string_view named,
                            std::string_view expected) {
        if (named == expected) return;
        if (!differences.empty()) differences += "; ";
        differences += std::string(part) + " " + quoted(named) + ", not " + quoted(expected);
    };
    differ("program", release->program, kReleaseProgram);
    differ("version", release->version, version);
    differ("platform", release->platform, platform);
    // A file field must equal kReleaseProgram itself; a comment without one passes this part.
    if (release->file) differ("file", *release->file, kReleaseProgram);
    if (!differences.empty())
        return std::unexpected(std::string(kCommentIs) + "names " + differences);
    return {};
}

}  // namespace brindle::platform::updater
