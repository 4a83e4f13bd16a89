#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "events/sink.hpp"
#include "json/table.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/transport.hpp"

namespace brindle::platform::updater {

// The name of the download's progress events.
inline constexpr std::string_view kProgressEvent = "platform.updater.progress";

// The largest executable an update may bring.
inline constexpr std::uint64_t kMaxDownloadBytes = 256ull * 1024 * 1024;

// A progress event's payload: {"event": "Started", "data": {"contentLength": N}} (no length when
// the server announced none), {"event": "Progress", "data": {"chunkLength": N}} for each piece
// received, {"event": "Finished", "data": {}} once the whole file is in.
struct ProgressData {
    std::optional<std::uint64_t> content_length;
    std::optional<std::uint64_t> chunk_length;
};
struct ProgressEvent {
    std::string event;
    ProgressData data;
};
const json::Table<ProgressData>& json_table(json::Tag<ProgressData>);
const json::Table<ProgressEvent>& json_table(json::Tag<ProgressEvent>);

// One platform's build of a release, as the release manifest offers it.
struct ReleaseBuild {
    std::string version;    // the release's version, as the manifest gives it
    std::string platform;   // the manifest's platforms key of the build
    std::string url;        // where to fetch the executable
    std::string signature;  // the text of its minisign signature file
};

// The option a build answers with its program and version, "brindle 0.1.6" and a line feed, on
// standard output without opening a display: what the install runs a new build with.
inline constexpr std::string_view kVersionOption = "--version";
// How long that run may take.
inline constexpr std::chrono::milliseconds kDefaultStartTimeout = std::chrono::seconds(30);

// Whether a new executable could take `executable`'s place: its folder's owner and mode bits let
// this process write and search it (judged as for a user without privileges, root included, and
// by the system besides, which also knows of a read-only mount), and this process can give the
// new file the old one's owner and group (only root can give another user's). Fails with "update
// cannot be installed: " and "<folder> is not writable" (a packaged install under /usr),
// "<executable> belongs to another user" or "<executable>'s group is not one of this user's".
std::expected<void, std::string> check_installable(const std::filesystem::path& executable);

// What the install checks before anything is fetched, and so what a check asks before it offers
// an update: `executable` could be replaced (`check_installable`), the build's signature is by
// `key` with its trusted comment as signed, and that comment names the build's release: this
// program, the build's version and platform (`check_signed_release`). Returns the signature read.
// Errors as `download_and_install`'s.
std::expected<Signature, std::string> check_before_download(
    const ReleaseBuild& build, const PublicKey& key, const std::filesystem::path& executable);

// Replaces `executable` with the build: refuses what `check_before_download` refuses before
// anything is fetched; streams the file to a temporary file beside the executable, never
// executable while it comes in and locked as a write in progress, reporting progress on `sink`;
// verifies its signature; checks that it is a program that can start here as far as the file
// tells (`check_starts_here`: this machine's format, every loadable segment in the file, a program
// and not a library, its interpreter here); then runs it, with `kVersionOption` and no more than
// `start_timeout`, and takes it only when it answers the build's version (so its libraries are
// here and it starts on this processor); only then gives it the executable's owner, group and
// mode, flushes it to disk, renames it over the executable and flushes the folder. A failure at
// any step leaves the executable as it was and removes the download. Errors: "update cannot be
// installed: ...", "update download: ", "update verification: " or "update install: " with the
// cause.
std::expected<void, std::string> download_and_install(
    const ReleaseBuild& build, const PublicKey& key, const std::filesystem::path& executable,
    const TransportOptions& transport, events::EventSink& sink,
    std::chrono::milliseconds start_timeout = kDefaultStartTimeout);

}  // namespace brindle::platform::updater
