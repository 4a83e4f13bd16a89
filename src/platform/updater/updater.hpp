#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "events/sink.hpp"
#include "json/table.hpp"
#include "json/value.hpp"

// The self-updater behind the page's platform operations "platform.updater.check" and
// "platform.updater.downloadAndInstall": it asks the configured endpoint for the release
// manifest, offers only a newer version, and replaces the running executable with that
// version's signed build.
namespace brindle::platform::updater {

// The page's default and the check's limit when the page gives none.
inline constexpr std::chrono::milliseconds kDefaultCheckTimeout{60'000};
// The release manifest's size cap.
inline constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;
// A download's limit, long enough for the largest build (256 MiB) at about 75 kB/s.
inline constexpr std::chrono::milliseconds kDefaultDownloadTimeout = std::chrono::hours(1);

struct UpdaterConfig {
    std::string endpoint;              // the release manifest's HTTPS address
    std::string pubkey;                // Base64 of the minisign public-key file
    std::string current_version;       // this build's semantic version
    std::string platform;              // the manifest's platforms key for this build
    std::filesystem::path executable;  // the file an update replaces
    std::string ca_file{};             // certificates to trust in place of the system's (tests)
    // A download that receives under a byte a second for this long fails...
    std::chrono::seconds download_stall_timeout{60};
    // ...and so does one, however it trickles, that has not ended after this long.
    std::chrono::milliseconds download_timeout{kDefaultDownloadTimeout};
    // How long the new build may take to answer its `--version` before it is refused.
    std::chrono::milliseconds start_timeout{std::chrono::seconds(30)};
};

// Reads the manifest's updater entry, {"endpoints": [HTTPS], "pubkey": ..., "windows": {...}},
// into `config`'s endpoint and key. Fails with "invalid updater configuration: " and the reason.
std::expected<void, std::string> read_plugin_config(const json::Value& updater,
                                                    UpdaterConfig& config);

// What a check found: the newer version, its notes and its build for this platform.
struct Update {
    std::string version;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;
};

// The check's reply to the page: {"version": ..., "body": notes or null}.
struct UpdateRecord {
    std::string version;
    std::optional<std::string> body;
};
const json::Table<UpdateRecord>& json_table(json::Tag<UpdateRecord>);

// The check's arguments: {"timeout": milliseconds}, which may be absent or null.
struct CheckArgs {
    std::optional<std::uint32_t> timeout;
};
const json::Table<CheckArgs>& json_table(json::Tag<CheckArgs>);

// Safe from any thread; each call blocks until it ends, so callers run it on the blocking pool.
//
// An update installed is the floor from then on: the version that the executable's file now
// holds, though the program running is still the older one until it restarts. No later check
// offers, and so no install takes, a version at or below it.
class Updater {
  public:
    explicit Updater(UpdaterConfig config);

    // Removes what downloads killed part way left beside the executable, then fetches the
    // release manifest within `timeout` (the whole request) and returns the update when its
    // version is newer than the floor: ours, or the update installed since we started. An equal
    // or older one is never offered: the check then returns none, or, once an update is
    // installed, that update again (its version and notes), which is in place and which
    // `download_and_install` then takes without fetching anything, so the page names what the
    // restart will run. A newer update is offered only when the install could take it
    // (`check_before_download`): otherwise the check fails with the install's text, and so it
    // does at once when the executable could not be replaced (`check_installable`). The update
    // found is kept for `download_and_install`; a check that finds none, or fails, leaves nothing
    // to install. Errors: "update check: " and the cause, or the install's.
    std::expected<std::optional<Update>, std::string> check(std::chrono::milliseconds timeout);

    // Installs the update the last check found (see `updater::download_and_install`), with its
    // progress events on `sink`; one already in place succeeds at once. One at a time: a second
    // call meanwhile fails.
    std::expected<void, std::string> download_and_install(events::EventSink& sink);

    const UpdaterConfig& config() const { return config_; }

  private:
    // What a check that finds nothing newer than the floor returns: the update in place, if any,
    // kept for `download_and_install` as found. Requires: `mutex_` held.
    std::optional<Update> nothing_newer();

    UpdaterConfig config_;
    std::mutex mutex_;
    std::optional<Update> found_;
    // The update installed in this run, the floor; none while the executable holds our version.
    std::optional<Update> installed_;
    std::atomic<bool> installing_{false};
};

// The page's operations, their arguments as JSON text and their replies as JSON text:
// "platform.updater.check" replies the `UpdateRecord` or null,
// "platform.updater.downloadAndInstall" null. Argument errors: "invalid args `timeout` for command
// `platform.updater.check`: " and the cause.
std::expected<std::string, std::string> run_check(Updater& updater, std::string_view args_json);
std::expected<std::string, std::string> run_download_and_install(Updater& updater,
                                                                 events::EventSink& sink);

}  // namespace brindle::platform::updater
